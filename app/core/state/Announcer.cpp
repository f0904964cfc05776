/*
 * Failures and announcements are shown on a state this code reaches only through the two callbacks
 * it is given, and each wait re-reads that state when it ends.
 */
#include "Announcer.h"

#include "FeedbackSounds.h"

#include "clock/Clock.h"

namespace ravlo {

Announcer::Announcer(Clock &clock, FeedbackSounds &sounds, QObject &context, Read read, Assign assign)
    : clock_(clock), sounds_(sounds), context_(context), read_(std::move(read)), assign_(std::move(assign))
{}

void Announcer::fail(const QString &message)
{
    assign_(StrellState::error(message));
    sounds_.play(FeedbackSounds::Sound::funk);
    clock_.singleShot(kErrorShown, &context_, [this] {
        // An error raised 1 s after another is cleared by the first one's wait, after 2 s.
        if (read_().isError())
            assign_(StrellState::idle());
    });
}

void Announcer::clearAnnouncement(std::chrono::milliseconds after)
{
    clock_.singleShot(after, &context_, [this] {
        if (read_().isAnnouncement())
            assign_(StrellState::idle());
    });
}

} // namespace ravlo
