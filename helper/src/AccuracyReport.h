#pragma once

#include "UtteranceTable.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace ravlo::helper {

// The "accuracy" figures, from the kept dictations. For each dictation the words are those it
// was written with (the text before its first correction, else the text the engine returned);
// the changed words are those the user's corrections substituted or deleted (an alignment by
// words, punctuation aside and capitals counted, against the text as it reads now; added words
// do not count).
//
// - "weeks": one element per 7-day window ending now, oldest first, from the window of the
//   oldest kept dictation (at most 12 windows): "per_hundred" = changed words per hundred
//   words, null for a window without dictations; also "words" and "changed_words".
// - "words", "changed_words", "dictations", "corrected_dictations" over every kept dictation,
//   "kept_percent" = the share of words left unchanged, and "enough_data" once there are at
//   least 100 words.
class AccuracyReport {
public:
    static constexpr int kMaxWeeks = 12;
    static constexpr std::int64_t kEnoughWords = 100;

    static nlohmann::json compute(const std::vector<Utterance> &utterances, double now);

    struct Counted {
        std::int64_t words = 0;
        std::int64_t changed = 0;
    };
    static Counted count(const Utterance &utterance);
};

} // namespace ravlo::helper
