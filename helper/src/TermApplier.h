#pragma once

#include "Term.h"

#include <string>
#include <vector>

namespace ravlo::helper {

// Applies terms to a word list. A term matches a run of words whose keys (lower-cased cores,
// `Words::key`) equal the keys of its `heard`; longer terms are tried first and matches do not
// overlap. A gated term matches only when one of the two words before or after the run has a
// key in its context. The punctuation around the run is kept around the replacement, and a run
// that began with a capital keeps it. Terms that do not apply (switched off, changed back) are
// skipped.
class TermApplier {
public:
    struct Result {
        std::vector<std::string> words;
        std::vector<std::string> applied; // `heard` of each term used, once, in order of first use
    };

    static Result apply(const std::vector<std::string> &words, const std::vector<Term> &terms);

    // The largest number of words in the `heard` of an applicable term (0 when none).
    static std::size_t longestHeard(const std::vector<Term> &terms);
};

} // namespace ravlo::helper
