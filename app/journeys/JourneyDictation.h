#pragma once

#include "Task.h"

#include <QString>

#include <optional>

namespace ravlo::journeys {

class JourneyRunner;

// The journey's dictation step: a recording dictated through the whole application as if the
// user had spoken it. The recording (16 kHz, first channel, its tail of silence) replaces the
// microphone for the next capture; the dictation starts by the user's trigger keys (posted to
// the desktop) or directly; the trigger is held for the recording's length plus 150 ms; then the
// step waits for the dictation to land (typed, or announced why not), polling every 100 ms for
// about 30 s. Memory is noted before and after. settle() waits after a keys step for a dictation
// the keys may have started. Every pause is a timer of the clock seam. GUI thread only; the
// runner outlives it.
class JourneyDictation {
public:
    explicit JourneyDictation(JourneyRunner &runner) : runner_(runner) {}

    // Throws JourneyError for a recording that cannot be read or is not at 16 kHz, before
    // anything is noted.
    Task<> dictate(QString path, double tailSeconds, int step, bool byKey, std::optional<double> freeDuring);
    Task<> settle(int step);

    static constexpr int kStartChecks = 40;
    static constexpr int kLandingPolls = 300;
    static constexpr int kSettleChecks = 100;

private:
    void pressTrigger(bool down);
    bool busy() const;

    JourneyRunner &runner_;
};

} // namespace ravlo::journeys
