#pragma once

#include "outcome/Result.h"

#include <QString>

#include <vector>


namespace ravlo {
class StrellState;
}

namespace ravlo::journeys {

// What a journey dictates: the first channel of a recording at exactly 16 kHz, read through
// libsndfile, followed by `tailSeconds` of silence (16,000 zero samples a second, truncated to
// whole samples; a negative tail adds none). A file that cannot be opened or read, or that is
// not at 16 kHz, gives an error naming the file.
Result<std::vector<float>, QString> readRecording(const QString &path, double tailSeconds);

// How long a journey holds the trigger for `samples` of 16 kHz audio: their length in whole
// milliseconds, plus 150 ms.
qint64 holdMilliseconds(std::size_t samples);

// The dictation state as a journey's notes write it: the case name ("idle", "listening", ...);
// for an announcement or an error the name followed by its text quoted and escaped, in
// parentheses: announcing("Didn't catch that, too short").
QString stateText(const StrellState &state);

} // namespace ravlo::journeys
