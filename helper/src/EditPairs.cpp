/*
 * Splits both texts into words, aligns them on their lower-cased keys and turns each aligned
 * stretch into candidate pairs. Stretches with equal keys can differ only in capitals or in what
 * surrounds the core, so they are handled apart from changed ones. Every candidate passes through
 * `addPair`, which decides on size, content and duplicates. The context is taken from the edited
 * text in both cases.
 */
#include "EditPairs.h"

#include "Unicode.h"
#include "WordAlignment.h"
#include "Words.h"

#include <algorithm>

namespace ravlo::helper {
namespace {

// The words of a text that have a core, with their keys and whether each starts a sentence.
struct Side {
    // The three vectors run in parallel: index i means the same word in each, and the alignment's
    // hunks hold such indices.
    std::vector<std::string> cores;
    std::vector<std::string> keys;
    std::vector<bool> startsSentence;
};

Side sideOf(const std::string &text)
{
    Side side;
    bool startsSentence = true;
    for (const auto &word : Words::split(text)) {
        const WordParts parts = Words::parts(word);
        if (!parts.core.empty()) {
            side.cores.emplace_back(parts.core);
            side.keys.push_back(Unicode::lower(parts.core));
            side.startsSentence.push_back(startsSentence);
            // Cleared only by a word with a core, so a lone dash or quotation mark leaves the flag
            // for the next real word.
            startsSentence = false;
        }
        if (Words::endsSentence(word))
            startsSentence = true;
    }
    return side;
}

std::string joined(const std::vector<std::string> &words, std::size_t begin, std::size_t end)
{
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        if (!text.empty())
            text.push_back(' ');
        text += words[i];
    }
    return text;
}

// Gives at most two keys, the neighbours of [begin, end). For "call John Smith" with begin 1 and
// end 2 they are "call" and "smith"; one-character words, words that start with no letter and
// repeats are left out.
std::vector<std::string> contextAround(const Side &after, std::size_t begin, std::size_t end)
{
    std::vector<std::string> context;
    auto consider = [&](std::size_t i) {
        const std::string &key = after.keys[i];
        if (Unicode::scalars(key) >= 2 && Unicode::isLetter(Unicode::first(key)) &&
            std::find(context.begin(), context.end(), key) == context.end())
            context.push_back(key);
    };
    if (begin > 0)
        consider(begin - 1);
    if (end < after.keys.size())
        consider(end);
    return context;
}

void addPair(std::vector<EditPair> &pairs, EditPair pair)
{
    if (pair.heardKey.empty() || pair.meant.empty() || pair.heardKey.size() > EditPairs::kMaxBytes ||
        pair.meant.size() > EditPairs::kMaxBytes || !Unicode::hasLetterOrDigit(pair.meant))
        return;
    // A word that differs only in case is no correction here, unless it comes from
    // `capitalsPairs`.
    if (pair.heardKey == Unicode::lower(pair.meant) && !pair.capitals)
        return;
    // The context is not compared, so a correction made twice keeps the context of its first
    // place.
    for (const auto &existing : pairs) {
        if (existing.heardKey == pair.heardKey && existing.meant == pair.meant)
            return;
    }
    pairs.push_back(std::move(pair));
}

void capitalsPairs(const Side &before, const Side &after, const WordAlignment::Hunk &hunk, std::vector<EditPair> &pairs)
{
    for (std::size_t k = 0; k < hunk.aEnd - hunk.aBegin; ++k) {
        const std::string &was = before.cores[hunk.aBegin + k];
        const std::size_t at = hunk.bBegin + k;
        const std::string &now = after.cores[at];
        if (was == now || !Unicode::hasUpper(now))
            continue;
        // At a sentence's start "hello" made "Hello" says nothing about the word, but "iphone"
        // made "iPhone" is still kept.
        if (after.startsSentence[at] && now == Unicode::upperFirst(after.keys[at]))
            continue;
        addPair(pairs, {after.keys[at], now, contextAround(after, at, at + 1), true});
    }
}

void changedPairs(const Side &before, const Side &after, const WordAlignment::Hunk &hunk, std::vector<EditPair> &pairs)
{
    const std::size_t k = hunk.aEnd - hunk.aBegin;
    const std::size_t m = hunk.bEnd - hunk.bBegin;
    if (k == 0 || m == 0)
        return;
    // Equal counts are paired by position, whatever the length: "jon smyth" against "John Smith"
    // gives jon/John and smyth/Smith.
    if (k == m) {
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t at = hunk.bBegin + i;
            addPair(pairs, {before.keys[hunk.aBegin + i], after.cores[at], contextAround(after, at, at + 1), false});
        }
        return;
    }
    // Unequal counts cannot be matched word by word, so "pie torch" against "PyTorch" gives one
    // phrase pair, while four words against one give none.
    if (k > EditPairs::kMaxPhraseWords || m > EditPairs::kMaxPhraseWords)
        return;
    addPair(pairs, {joined(before.keys, hunk.aBegin, hunk.aEnd), joined(after.cores, hunk.bBegin, hunk.bEnd),
                    contextAround(after, hunk.bBegin, hunk.bEnd), false});
}

} // namespace

std::vector<EditPair> EditPairs::between(const std::string &before, const std::string &after)
{
    const Side was = sideOf(before);
    const Side now = sideOf(after);
    std::vector<EditPair> pairs;
    for (const auto &hunk : WordAlignment::hunks(was.keys, now.keys)) {
        if (hunk.same)
            capitalsPairs(was, now, hunk, pairs);
        else
            changedPairs(was, now, hunk, pairs);
    }
    return pairs;
}

} // namespace ravlo::helper
