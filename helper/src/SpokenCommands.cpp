/*
 * Walks the recognised words from left to right, copying ordinary ones to a result and carrying
 * out each "RV" command on what has been copied so far. `commandAt` recognises a command and its
 * length; `carryOut` shortens the result and records as overflow what it could not find there. A
 * later command therefore sees the text as earlier ones left it. `pendingTail` answers a separate
 * question, for text that is still growing.
 */
#include "SpokenCommands.h"

#include "Unicode.h"
#include "Words.h"

#include <algorithm>
#include <optional>

namespace ravlo::helper {
namespace {

// The word as commands compare it: lower case, without the punctuation around it, except a
// minus sign in front of a digit ("-1").
std::string commandKey(const std::string &word)
{
    // Only the ends are trimmed: "(-1)," becomes "-1", and "R.V." becomes "r.v" with its inner
    // dot, which is why `prefixAt` accepts that spelling.
    std::string key = Unicode::lower(word);
    while (!key.empty() && std::string_view(".,!?;:\"')]").find(key.back()) != std::string_view::npos)
        key.pop_back();
    std::size_t start = 0;
    while (start < key.size() && std::string_view("\"'([").find(key[start]) != std::string_view::npos)
        ++start;
    return key.substr(start);
}

// A recognised command: `lines` is 1 to 3, or 0 with `clear`, and `length` counts all the input
// words it uses up, "RV" included.
struct Match {
    bool clear = false;
    int lines = 0;
    std::size_t length = 0;
};

// Words of the "RV" that opens a command at `at`: 1 for "RV" (or "R.V."), 2 for "R V", else 0.
std::size_t prefixAt(const std::vector<std::string> &words, std::size_t at)
{
    if (at >= words.size())
        return 0;
    const std::string first = commandKey(words[at]);
    if (first == "rv" || first == "r.v")
        return 1;
    if (first == "r" && at + 1 < words.size() && commandKey(words[at + 1]) == "v")
        return 2;
    return 0;
}

// 0 means that the word names no usable count, so "RV minus four" is no command and stays in the
// text.
int linesNamed(const std::string &key)
{
    if (key == "one" || key == "1")
        return 1;
    if (key == "two" || key == "2")
        return 2;
    if (key == "three" || key == "3")
        return 3;
    return 0;
}

std::optional<Match> commandAt(const std::vector<std::string> &words, std::size_t at)
{
    const std::string joined = commandKey(words[at]);
    // The form heard as one word, "RV-2": three characters and one digit, giving two lines and
    // length 1. `at` must lie inside `words`.
    if (joined.size() == 4 && joined.rfind("rv-", 0) == 0 && linesNamed(joined.substr(3)) > 0)
        return Match{false, linesNamed(joined.substr(3)), 1};
    const std::size_t prefix = prefixAt(words, at);
    if (prefix == 0 || at + prefix >= words.size())
        return std::nullopt;
    const std::string next = commandKey(words[at + prefix]);
    if (next == "clear")
        return Match{true, 0, prefix + 1};
    if (next.size() == 2 && next[0] == '-' && linesNamed(next.substr(1)) > 0)
        return Match{false, linesNamed(next.substr(1)), prefix + 1};
    // In "R V minus two" the prefix is 2 words, so the number is the fourth word and the length is
    // 4.
    if (next == "minus" && at + prefix + 1 < words.size()) {
        if (const int lines = linesNamed(commandKey(words[at + prefix + 1])); lines > 0)
            return Match{false, lines, prefix + 2};
    }
    return std::nullopt;
}

bool endsWithSeparator(const std::vector<std::string> &words)
{
    return words.size() >= 2 && SpokenCommands::separatorAt(words, words.size() - 2) == 2;
}

// Takes the last line (and the break before it) off `words`; false when nothing is left.
bool takeBackLine(std::vector<std::string> &words)
{
    if (words.empty())
        return false;
    // Breaks at the end close a line already spoken, so they go first. "a new line b new line"
    // shrinks to "a new line b", and the cut below then leaves "a". A text of nothing but breaks
    // ends up empty and still counts as one line taken back.
    while (endsWithSeparator(words))
        words.resize(words.size() - 2);
    // Stays 0 when no break is found: the text is then a single line and goes entirely.
    std::size_t cut = 0;
    for (std::size_t k = words.size(); k-- > 0;) {
        if (SpokenCommands::separatorAt(words, k) > 0) {
            cut = k;
            break;
        }
    }
    words.resize(cut);
    return true;
}

std::string phraseOf(const std::vector<std::string> &words, std::size_t at, std::size_t length)
{
    return Words::join(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(at),
                                                words.begin() + static_cast<std::ptrdiff_t>(at + length)));
}

void carryOut(const Match &match, const std::string &phrase, SpokenCommands::Result &result)
{
    if (match.clear) {
        result.commands.push_back({"remove_all", 1, SpokenCommands::describeClear(), phrase});
        // Tested before the words are cleared; afterwards it would be true every time.
        if (result.words.empty()) {
            result.overflow.push_back(result.commands.back());
            result.overflowClear = true;
        }
        result.words.clear();
        return;
    }
    result.commands.push_back({"remove_lines", match.lines, SpokenCommands::describeLines(match.lines), phrase});
    // Counts the lines this text could not supply. "hello RV minus three" removes "hello" and
    // leaves 2 outside: `commands` records 3 lines, `overflow` 2, and `overflowLines` grows by 2,
    // adding up over several commands.
    int outside = 0;
    for (int line = 0; line < match.lines; ++line) {
        if (!takeBackLine(result.words))
            ++outside;
    }
    if (outside > 0) {
        result.overflow.push_back({"remove_lines", outside, SpokenCommands::describeLines(outside), phrase});
        result.overflowLines += outside;
    }
}

} // namespace

std::size_t SpokenCommands::separatorAt(const std::vector<std::string> &words, std::size_t at)
{
    if (at + 1 >= words.size() || Words::key(words[at]) != "new")
        return 0;
    const std::string next = Words::key(words[at + 1]);
    return next == "line" || next == "paragraph" ? 2 : 0;
}

std::size_t SpokenCommands::pendingTail(const std::vector<std::string> &words)
{
    const std::size_t n = words.size();
    // Three words, "R V minus", is the longest unfinished command, as one more word settles it. A
    // tail counts only if it is a bare prefix or a prefix and "minus", so a finished "RV clear"
    // gives 0.
    for (std::size_t length = std::min<std::size_t>(3, n); length > 0; --length) {
        const std::size_t at = n - length;
        const std::size_t prefix = prefixAt(words, at);
        if (prefix == 0)
            continue;
        if (prefix == length)
            return length;
        if (prefix + 1 == length && commandKey(words[at + prefix]) == "minus")
            return length;
    }
    // A lone "R" may become "R V".
    if (n > 0 && commandKey(words[n - 1]) == "r")
        return 1;
    return 0;
}

std::string SpokenCommands::describeLines(int lines)
{
    switch (lines) {
    case 1:
        return "took back the last line";
    case 2:
        return "took back the last two lines";
    case 3:
        return "took back the last three lines";
    default:
        return "took back the last " + std::to_string(lines) + " lines";
    }
}

std::string SpokenCommands::describeClear()
{
    return "took back everything just dictated";
}

SpokenCommands::Result SpokenCommands::apply(const std::vector<std::string> &words)
{
    Result result;
    std::size_t i = 0;
    while (i < words.size()) {
        if (const auto match = commandAt(words, i)) {
            // The phrase is taken from the input, because the words of a command are not copied to
            // the result.
            carryOut(*match, phraseOf(words, i, match->length), result);
            i += match->length;
            continue;
        }
        result.words.push_back(words[i]);
        ++i;
    }
    return result;
}

} // namespace ravlo::helper
