/*
 * Breaks text into words at white space and reduces words to a form that can be compared. parts
 * finds the core by scanning inwards from both ends, key lower-cases that core, and keys does this
 * for each word that split returns. The scans work on bytes but step over whole UTF-8 scalars
 * where letters matter. The views in WordParts point into the argument, so they must not outlive
 * it.
 */
#include "Words.h"

#include "Unicode.h"

namespace ravlo::helper {
namespace {

// Byte offset of the first scalar of `word` that is a letter or digit, or npos.
std::size_t firstCoreByte(std::string_view word)
{
    for (std::size_t i = 0; i < word.size();) {
        std::size_t length = 1;
        // The lead byte gives the length of the scalar: in "(é" the bracket advances by 1, and C3
        // then selects 2 bytes. A stray continuation byte also advances by 1.
        const auto lead = static_cast<unsigned char>(word[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        if (Unicode::isLetterOrDigit(Unicode::first(word.substr(i, length))))
            return i;
        i += length;
    }
    return std::string_view::npos;
}

// Byte offset just past the last scalar of `word` that is a letter or digit.
std::size_t lastCoreEnd(std::string_view word)
{
    std::size_t end = word.size();
    while (end > 0) {
        // Backs up over continuation bytes so that first gets a scalar from its lead byte.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80)
            --start;
        if (Unicode::isLetterOrDigit(Unicode::first(word.substr(start, end - start))))
            return end;
        end = start;
    }
    return 0;
}

} // namespace

bool Words::isSpace(char c)
{
    // Only ASCII white space counts, so a no-break space stays inside its word. Bytes of
    // multi-byte scalars are 0x80 or above and cannot match, so splitting never cuts one.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::vector<std::string> Words::split(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        // After trailing white space i equals start, and no empty word is added.
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::string Words::join(const std::vector<std::string> &words)
{
    std::string text;
    for (const auto &word : words) {
        // Skipping empty words avoids double spaces.
        if (word.empty())
            continue;
        if (!text.empty())
            text.push_back(' ');
        text += word;
    }
    return text;
}

WordParts Words::parts(std::string_view word)
{
    const std::size_t start = firstCoreByte(word);
    if (start == std::string_view::npos)
        return {word, {}, {}};
    const std::size_t end = lastCoreEnd(word);
    // For "(don't," start is 1 and end is 6, giving "(", "don't" and ","; punctuation inside the
    // core stays.
    return {word.substr(0, start), word.substr(start, end - start), word.substr(end)};
}

std::string Words::key(std::string_view word)
{
    return Unicode::lower(parts(word).core);
}

std::vector<std::string> Words::keys(std::string_view text)
{
    std::vector<std::string> result;
    for (const auto &word : split(text)) {
        // A word of punctuation alone has an empty key and is left out: "Yes - no" gives "yes" and
        // "no".
        std::string k = key(word);
        if (!k.empty())
            result.push_back(std::move(k));
    }
    return result;
}

bool Words::endsSentence(std::string_view word)
{
    std::size_t end = word.size();
    // Closers are peeled off from the end, so a full stop followed by a quote and a bracket is
    // still found. A word made only of closers ends at 0 and answers false.
    while (end > 0 && (word[end - 1] == '"' || word[end - 1] == '\'' || word[end - 1] == ')' || word[end - 1] == ']'))
        --end;
    if (end == 0)
        return false;
    const char c = word[end - 1];
    return c == '.' || c == '!' || c == '?';
}

} // namespace ravlo::helper
