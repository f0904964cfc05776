#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ravlo::helper {

class Clock;
class TermTable;

// Learning from corrections. The rule:
//
// - Every correction is split into heard -> meant pairs (`EditPairs`); each utterance keeps the
//   pairs of its latest correction (a later report of the same utterance replaces them, so
//   reports of one correction never count twice).
// - A pair is learned at once, everywhere, when the spelling verdicts ("english") judge one of
//   its heard words not a correct English word: a name such as "jon" -> "John".
// - Otherwise it is learned when the same pair has been corrected in two utterances; since the
//   heard word is an everyday word, the term then applies only beside the words it was heard
//   with (it is "gated").
// - Until then the pair is noted: a candidate of "term_candidates".
// - A correction that changes a learned term back (meant -> heard) marks the term as changed
//   back: it stays in the list but is no longer applied, until the user corrects it the same
//   way again.
//
// Terms the user adds are pinned: they apply everywhere.
class Learner {
public:
    using Pair = std::pair<std::string, std::string>; // heard, meant

    struct Outcome {
        std::vector<Pair> learned; // became terms with this correction
        std::vector<Pair> noted;   // newly noted with this correction
    };

    Learner(TermTable &terms, const Clock &clock) : terms_(terms), clock_(clock) {}

    Outcome recordEdit(const std::string &utteranceId, const std::string &before, const std::string &after,
                       const std::map<std::string, bool> &english);
    // Forgets what the utterance's corrections taught that is not yet a term.
    void forgetUtterance(const std::string &utteranceId);

    // Adds or replaces a pinned term. Throws RequestError when `heard` holds no word.
    void addTerm(const std::string &heard, const std::string &meant);
    bool removeTerm(const std::string &heard);
    bool setTermEnabled(const std::string &heard, bool enabled);

    // The key a heard text is stored and matched under: its words' keys joined by spaces.
    static std::string keyOf(const std::string &heard);

private:
    TermTable &terms_;
    const Clock &clock_;
};

} // namespace ravlo::helper
