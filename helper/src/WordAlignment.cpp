/*
 * Compares two word sequences in two independent ways. hunks takes off the common beginning and
 * end, aligns what is left with a longest-common-subsequence table, and passes each stretch
 * through pushHunk, which joins neighbours of the same kind. errors computes an edit distance that
 * keeps the three kinds of error apart, using two rows in place of a full table.
 */
#include "WordAlignment.h"

#include <algorithm>
#include <cstdint>

namespace ravlo::helper {
namespace {

using Hunk = WordAlignment::Hunk;

// Lets callers push word by word. Matches {0,1,0,1} and {1,2,1,2} become one stretch {0,2,0,2};
// joining needs the same kind and no gap on either side. Empty stretches are dropped.
void pushHunk(std::vector<Hunk> &out, Hunk hunk)
{
    if (hunk.aBegin == hunk.aEnd && hunk.bBegin == hunk.bEnd)
        return;
    if (!out.empty() && out.back().same == hunk.same && out.back().aEnd == hunk.aBegin &&
        out.back().bEnd == hunk.bBegin) {
        out.back().aEnd = hunk.aEnd;
        out.back().bEnd = hunk.bEnd;
        return;
    }
    out.push_back(hunk);
}

// LCS over a[a0, a1) and b[b0, b1), appended to `out` as hunks.
void alignMiddle(const std::vector<std::string> &a, const std::vector<std::string> &b, std::size_t a0, std::size_t a1,
                 std::size_t b0, std::size_t b1, std::vector<Hunk> &out)
{
    const std::size_t n = a1 - a0;
    const std::size_t m = b1 - b0;
    // Two middles of 1999 words need exactly 4,000,000 cells and still get a table; with 2000
    // words each it would be 4,004,001, so they become one changed stretch. When both sides are
    // empty, pushHunk drops the stretch.
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > WordAlignment::kMaxCells) {
        pushHunk(out, {a0, a1, b0, b1, false});
        return;
    }
    // lengths[i][j]: LCS of a[a0 + i ..] and b[b0 + j ..].
    std::vector<std::uint32_t> lengths((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t & { return lengths[i * (m + 1) + j]; };
    // Filling from the end means the three cells each step reads are ready. The extra last row and
    // column stay 0, the result for an empty rest.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[a0 + i] == b[b0 + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
    std::size_t i = 0, j = 0;
    // Collects unmatched words from both sides since the last match.
    Hunk change{a0, a0, b0, b0, false};
    // Equal words are paired at once, which never shortens the common subsequence. On a tie the
    // word of a is skipped first: for "x y" against "y x", x is removed, y matches and x is
    // inserted at the end.
    while (i < n && j < m) {
        if (a[a0 + i] == b[b0 + j]) {
            pushHunk(out, change);
            pushHunk(out, {a0 + i, a0 + i + 1, b0 + j, b0 + j + 1, true});
            ++i;
            ++j;
            change = {a0 + i, a0 + i, b0 + j, b0 + j, false};
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
            change.aEnd = a0 + i;
        } else {
            ++j;
            change.bEnd = b0 + j;
        }
    }
    // One side may still have words when the other runs out; they join the last change.
    change.aEnd = a1;
    change.bEnd = b1;
    pushHunk(out, change);
}

} // namespace

std::vector<Hunk> WordAlignment::hunks(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The limits keep the suffix out of the prefix. For "x x" against "x" the prefix takes the
    // only word of b, so the suffix stays 0 and that word is not paired twice.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    std::vector<Hunk> out;
    pushHunk(out, {0, prefix, 0, prefix, true});
    alignMiddle(a, b, prefix, a.size() - suffix, prefix, b.size() - suffix, out);
    pushHunk(out, {a.size() - suffix, a.size(), b.size() - suffix, b.size(), true});
    return out;
}

WordAlignment::Errors WordAlignment::errors(const std::vector<std::string> &reference,
                                            const std::vector<std::string> &hypothesis)
{
    const std::size_t n = reference.size();
    const std::size_t m = hypothesis.size();
    // Two rows of cells, each holding the error counts of the best alignment so far; ties
    // prefer substitutions, then deletions.
    std::vector<Errors> previous(m + 1), current(m + 1);
    // Against no reference words, each of the j hypothesis words is an insertion.
    for (std::size_t j = 0; j <= m; ++j)
        previous[j].insertions = j;
    for (std::size_t i = 1; i <= n; ++i) {
        // Column 0 compares i reference words with nothing, which makes i deletions.
        current[0] = previous[0];
        ++current[0].deletions;
        for (std::size_t j = 1; j <= m; ++j) {
            Errors diagonal = previous[j - 1];
            if (reference[i - 1] != hypothesis[j - 1])
                ++diagonal.substitutions;
            Errors deletion = previous[j];
            ++deletion.deletions;
            Errors insertion = current[j - 1];
            ++insertion.insertions;
            // The strict comparisons below let the diagonal win ties. For "a b" against "b" the
            // last cell takes the diagonal over the matching b and ends with one deletion.
            Errors best = diagonal;
            if (deletion.total() < best.total())
                best = deletion;
            if (insertion.total() < best.total())
                best = insertion;
            current[j] = best;
        }
        // previous now holds the finished row, and the next pass overwrites each cell of current.
        // With an empty reference no swap happens and the result is m insertions.
        std::swap(previous, current);
    }
    return previous[m];
}

} // namespace ravlo::helper
