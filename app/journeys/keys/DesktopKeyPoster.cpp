/*
 * Passes each key event on to the poster it owns, with a modifier key first turned into its key
 * code so that both kinds share one path, and makes pauses by sleeping.
 */
#include "DesktopKeyPoster.h"

#include "base/Log.h"

#include <thread>

namespace ravlo::journeys {

DesktopKeyPoster::DesktopKeyPoster(std::unique_ptr<UserKeyPoster> keys) : keys_(std::move(keys))
{}

void DesktopKeyPoster::postModifier(Modifier modifier, bool down)
{
    postKey(keyCode(modifier), down);
}

void DesktopKeyPoster::postKey(quint16 code, bool down)
{
    // A failure ends here: the caller is not told and goes on with its pause and the events that
    // follow.
    if (const Outcome<> posted = keys_->postKey(code, down); !posted)
        qCWarning(Log::app).noquote() << "the journey's key" << code << (down ? "down" : "up")
                                      << "was not posted:" << posted.error().text;
}

void DesktopKeyPoster::block(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace ravlo::journeys
