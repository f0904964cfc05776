/*
 * Plays a named sound at a fixed volume for each dictation event: play() asks the setting, looks
 * up name() and volume(), and logs a failure without passing it on.
 */
#include "FeedbackSounds.h"

#include "base/Log.h"

#include "sound/SoundPlayer.h"

namespace ravlo {

FeedbackSounds::FeedbackSounds(SoundPlayer &player, std::function<bool()> soundsOn)
    : player_(player), soundsOn_(std::move(soundsOn))
{}

QString FeedbackSounds::name(Sound sound)
{
    switch (sound) {
    case Sound::tink:
        return QStringLiteral("Tink");
    case Sound::pop:
        return QStringLiteral("Pop");
    case Sound::bottle:
        return QStringLiteral("Bottle");
    case Sound::morse:
        return QStringLiteral("Morse");
    case Sound::funk:
        return QStringLiteral("Funk");
    }
    // Reached only by a value outside the enumeration; a new enumerator needs a case in both
    // switches.
    return {};
}

double FeedbackSounds::volume(Sound sound)
{
    switch (sound) {
    case Sound::tink:
        return 0.3;
    case Sound::pop:
        return 0.25;
    case Sound::bottle:
        return 0.2;
    case Sound::morse:
        return 0.15;
    case Sound::funk:
        return 0.3;
    }
    return 0;
}

void FeedbackSounds::play(Sound sound)
{
    // Asked on each call, so a changed setting takes effect with the next sound.
    if (!soundsOn_())
        return;
    const Outcome<> played = player_.play(name(sound), volume(sound));
    // Only the latest reason is remembered and a success does not clear it, so the same failure
    // repeated in a row is logged once.
    if (played || played.error().text == lastProblem_)
        return;
    lastProblem_ = played.error().text;
    qCWarning(Log::app).noquote() << "feedback sound not played:" << lastProblem_;
}

} // namespace ravlo
