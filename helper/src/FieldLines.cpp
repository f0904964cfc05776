/*
 * Both functions move a cut backwards from the end, once per line, and then count the graphemes
 * behind it. The first searches the bytes for line feeds; the second searches a list of words for
 * spoken separators and maps the result back to a byte offset.
 */
#include "FieldLines.h"

#include "SpokenCommands.h"
#include "Unicode.h"
#include "Words.h"

#include <string>
#include <vector>

namespace ravlo::helper {
namespace {

struct Located {
    std::string word;
    // Byte offsets into the text; `end` is one past the word's last byte.
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::vector<Located> locatedWords(std::string_view text)
{
    std::vector<Located> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && Words::isSpace(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !Words::isSpace(text[i]))
            ++i;
        if (i > start)
            words.push_back({std::string(text.substr(start, i - start)), start, i});
    }
    return words;
}

} // namespace

std::size_t FieldLines::charactersOfLastLines(std::string_view text, int lines)
{
    std::size_t cut = text.size();
    for (int line = 0; line < lines && cut > 0; ++line) {
        while (cut > 0 && (text[cut - 1] == '\n' || text[cut - 1] == '\r'))
            --cut;
        const std::size_t lineBreak = text.find_last_of('\n', cut == 0 ? 0 : cut - 1);
        // The cut lands on the line feed itself, so the break is counted too: for "one\ntwo\n" and
        // one line it goes from 8 to 7 to 3, which gives 5 characters.
        cut = lineBreak == std::string_view::npos || cut == 0 ? 0 : lineBreak;
    }
    return Unicode::graphemes(text.substr(cut));
}

std::size_t FieldLines::charactersOfLastSpokenLines(std::string_view text, int lines)
{
    const std::vector<Located> located = locatedWords(text);
    std::vector<std::string> words;
    for (const auto &w : located)
        words.push_back(w.word);
    std::size_t keep = words.size();
    for (int line = 0; line < lines && keep > 0; ++line) {
        while (keep >= 2 && SpokenCommands::separatorAt(words, keep - 2) == 2)
            keep -= 2;
        std::size_t cut = 0;
        for (std::size_t k = keep; k-- > 0;) {
            // Both words of a separator must lie before `keep`. In "one new line two" the match is
            // at k = 1, so one word is kept and the 13 characters after "one" are counted.
            if (k + 1 < keep && SpokenCommands::separatorAt(words, k) > 0) {
                cut = k;
                break;
            }
        }
        keep = cut;
    }
    const std::size_t cutByte = keep == 0 ? 0 : located[keep - 1].end;
    return Unicode::graphemes(text.substr(cutByte));
}

} // namespace ravlo::helper
