#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ravlo::helper {

// Alignments of two word sequences (compared as given; callers pass `Words::keys` or their own
// comparable forms).
class WordAlignment {
public:
    // One stretch of the alignment: words [aBegin, aEnd) of the first sequence against
    // [bBegin, bEnd) of the second. `same` stretches pair equal words one to one; the others
    // hold no common word (either side may be empty: an insertion or a deletion).
    struct Hunk {
        std::size_t aBegin = 0, aEnd = 0, bBegin = 0, bEnd = 0;
        bool same = false;
    };

    // Errors of the minimum edit alignment (Levenshtein over words).
    struct Errors {
        std::size_t substitutions = 0, deletions = 0, insertions = 0;
        std::size_t total() const { return substitutions + deletions + insertions; }
    };

    // The stretches of a longest-common-subsequence alignment, in order, covering both
    // sequences. Sequences too long for the quadratic table (beyond kMaxCells after the common
    // beginning and end are taken off) get their middle as one changed stretch.
    static std::vector<Hunk> hunks(const std::vector<std::string> &a, const std::vector<std::string> &b);

    // Substitutions, deletions (words of `reference` missing from `hypothesis`) and insertions.
    static Errors errors(const std::vector<std::string> &reference, const std::vector<std::string> &hypothesis);

    static constexpr std::size_t kMaxCells = 4000000;
};

} // namespace ravlo::helper
