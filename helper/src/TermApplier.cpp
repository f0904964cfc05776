/*
 * Rewrites a list of words by replacing the runs that match a term. Terms are first filtered,
 * split into words and sorted longest first; then one pass goes through the input from left to
 * right, taking the first term that fits at each position. Matching and context checks use keys
 * computed from the original words, so replaced text is never matched again. No state is kept
 * between calls.
 */
#include "TermApplier.h"

#include "Unicode.h"
#include "Words.h"

#include <algorithm>

namespace ravlo::helper {
namespace {

// Holds a pointer into the caller's term list, so it must not outlive that list or survive a
// change to it.
struct Prepared {
    const Term *term = nullptr;
    std::vector<std::string> heardKeys;
    std::vector<std::string> meantWords;
};

std::vector<Prepared> prepare(const std::vector<Term> &terms)
{
    std::vector<Prepared> prepared;
    for (const Term &term : terms) {
        if (!term.applies())
            continue;
        Prepared p{&term, Words::keys(term.heard), Words::split(term.meant)};
        // Both checks are needed. A term without heard keys would match at every position and
        // cover no words, so the loop in `apply` would not advance; one without meant words would
        // leave `replacement` with no first or last word to work on.
        if (p.heardKeys.empty() || p.meantWords.empty())
            continue;
        prepared.push_back(std::move(p));
    }
    // The sort is stable, so terms of equal length keep the caller's order and the earlier one
    // wins when both match.
    std::stable_sort(prepared.begin(), prepared.end(),
                     [](const Prepared &x, const Prepared &y) { return x.heardKeys.size() > y.heardKeys.size(); });
    return prepared;
}

bool matchesAt(const std::vector<std::string> &keys, std::size_t at, const Prepared &p)
{
    // Written as a sum because the sizes are unsigned: subtracting a long term from a short list
    // would wrap around.
    if (at + p.heardKeys.size() > keys.size())
        return false;
    for (std::size_t k = 0; k < p.heardKeys.size(); ++k) {
        if (keys[at + k] != p.heardKeys[k])
            return false;
    }
    return true;
}

// Looks at up to two words on each side of the run [begin, end). For begin 3 and end 5 it checks
// words 2 and 5, then 1 and 6. The bounds tests skip neighbours that fall outside the list.
bool besideContext(const std::vector<std::string> &keys, std::size_t begin, std::size_t end, const Term &term)
{
    auto inContext = [&](std::size_t i) {
        return std::find(term.context.begin(), term.context.end(), keys[i]) != term.context.end();
    };
    for (std::size_t d = 1; d <= 2; ++d) {
        if (begin >= d && inContext(begin - d))
            return true;
        if (end + d - 1 < keys.size() && inContext(end + d - 1))
            return true;
    }
    return false;
}

// The replacement words with the run's outer punctuation, and its capital when it had one.
std::vector<std::string> replacement(const std::vector<std::string> &words, std::size_t begin, std::size_t end,
                                     const Prepared &p)
{
    std::vector<std::string> out = p.meantWords;
    const WordParts first = Words::parts(words[begin]);
    const WordParts last = Words::parts(words[end - 1]);
    // The capital is set before the punctuation is added, while the first character is still a
    // letter of the word. "(jon smith," with the meant words "John Smythe" becomes "(John
    // Smythe,". Punctuation inside the run is dropped.
    if (Unicode::isUpper(Unicode::first(first.core)) && !Unicode::isUpper(Unicode::first(out.front())))
        out.front() = Unicode::upperFirst(out.front());
    out.front() = std::string(first.before) + out.front();
    out.back() += std::string(last.after);
    return out;
}

} // namespace

TermApplier::Result TermApplier::apply(const std::vector<std::string> &words, const std::vector<Term> &terms)
{
    const std::vector<Prepared> prepared = prepare(terms);
    Result result;
    if (prepared.empty()) {
        result.words = words;
        return result;
    }
    std::vector<std::string> keys;
    keys.reserve(words.size());
    for (const auto &word : words)
        keys.push_back(Words::key(word));
    std::size_t i = 0;
    while (i < words.size()) {
        const Prepared *match = nullptr;
        for (const Prepared &p : prepared) {
            // A gated term without its context does not end the search, so a shorter term or a
            // later one of the same length can still match here.
            if (matchesAt(keys, i, p) && (!p.term->gated || besideContext(keys, i, i + p.heardKeys.size(), *p.term))) {
                match = &p;
                break;
            }
        }
        if (match == nullptr) {
            result.words.push_back(words[i]);
            ++i;
            continue;
        }
        const std::size_t end = i + match->heardKeys.size();
        for (auto &word : replacement(words, i, end, *match))
            result.words.push_back(std::move(word));
        if (std::find(result.applied.begin(), result.applied.end(), match->term->heard) == result.applied.end())
            result.applied.push_back(match->term->heard);
        // Continues after the whole run that was matched, whatever the number of words written in
        // its place.
        i = end;
    }
    return result;
}

// Counts keys, the same unit that matching uses, so the result is the longest run a term can
// cover.
std::size_t TermApplier::longestHeard(const std::vector<Term> &terms)
{
    std::size_t longest = 0;
    for (const Term &term : terms) {
        if (term.applies())
            longest = std::max(longest, Words::keys(term.heard).size());
    }
    return longest;
}

} // namespace ravlo::helper
