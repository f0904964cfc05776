#pragma once

#include <QString>

#include <functional>

namespace ravlo {

class SoundPlayer;

// The five feedback sounds of a dictation, each at its own volume, played only while the
// user's "play sounds" setting is on:
//   tink   0.3   a dictation starts; hands-free mode is engaged
//   pop    0.25  a finished recording is accepted for transcription
//   bottle 0.2   a recording is discarded or cancelled, or the trigger was released too soon
//   morse  0.15  the text has been inserted
//   funk   0.3   an error is shown
// A sound that cannot be played is logged (Log::app) once per distinct reason and otherwise
// ignored: feedback never stops a dictation. GUI thread only.
class FeedbackSounds {
public:
    enum class Sound { tink, pop, bottle, morse, funk };

    // `player` must outlive this object; `soundsOn` answers the current setting.
    FeedbackSounds(SoundPlayer &player, std::function<bool()> soundsOn);

    void play(Sound sound);

    static QString name(Sound sound);
    static double volume(Sound sound); // 0 to 1

private:
    SoundPlayer &player_;
    std::function<bool()> soundsOn_;
    QString lastProblem_;
};

} // namespace ravlo
