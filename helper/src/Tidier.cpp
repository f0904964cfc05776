#include "Tidier.h"

#include "SpokenCommands.h"
#include "Unicode.h"
#include "Words.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ravlo::helper {
namespace {

constexpr std::array<std::string_view, 11> kStreetWords = {
    "avenue", "street", "road", "boulevard", "lane", "drive", "court", "place", "terrace", "parkway", "highway"};

// The digit a spoken digit word stands for, or -1. "oh" counts only inside a run.
int digitOf(const std::string &key, bool insideRun)
{
    static constexpr std::array<std::string_view, 10> kNames = {"zero", "one", "two",   "three", "four",
                                                                "five", "six", "seven", "eight", "nine"};
    for (std::size_t d = 0; d < kNames.size(); ++d) {
        if (key == kNames[d])
            return static_cast<int>(d);
    }
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
        return key[0] - '0';
    if (insideRun && key == "oh")
        return 0;
    return -1;
}

bool isAllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isStreetWord(const std::string &key)
{
    return std::find(kStreetWords.begin(), kStreetWords.end(), key) != kStreetWords.end();
}

std::vector<std::string> spokenPunctuation(const std::vector<std::string> &words)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string key = Words::key(words[i]);
        if (!out.empty() && key == "comma") {
            out.back() += ",";
            continue;
        }
        if (!out.empty() && key == "question" && i + 1 < words.size() && Words::key(words[i + 1]) == "mark") {
            out.back() += "?";
            ++i;
            continue;
        }
        out.push_back(words[i]);
    }
    return out;
}

std::string formatDigits(const std::string &digits)
{
    if (digits.size() == 10)
        return "(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" + digits.substr(6);
    if (digits.size() == 7)
        return digits.substr(0, 3) + "-" + digits.substr(3);
    return digits;
}

// The length of the run of spoken digits starting at `at`; only its last word may carry
// punctuation after it, and none may carry punctuation before it.
std::size_t digitRunAt(const std::vector<std::string> &words, std::size_t at)
{
    std::size_t length = 0;
    while (at + length < words.size()) {
        const WordParts parts = Words::parts(words[at + length]);
        if (!parts.before.empty() || digitOf(Unicode::lower(parts.core), length > 0) < 0)
            break;
        ++length;
        if (!parts.after.empty())
            break;
    }
    return length;
}

std::vector<std::string> spokenNumbers(const std::vector<std::string> &words)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < words.size()) {
        const std::size_t run = digitRunAt(words, i);
        if (run < 3) {
            out.push_back(words[i]);
            ++i;
            continue;
        }
        std::string digits;
        for (std::size_t k = 0; k < run; ++k)
            digits.push_back(static_cast<char>('0' + digitOf(Words::key(words[i + k]), k > 0)));
        out.push_back(formatDigits(digits) + std::string(Words::parts(words[i + run - 1]).after));
        i += run;
    }
    return out;
}

std::string capitalized(const std::string &word)
{
    const WordParts parts = Words::parts(word);
    if (parts.core.empty() || Unicode::hasUpper(parts.core))
        return word;
    return std::string(parts.before) + Unicode::upperFirst(parts.core) + std::string(parts.after);
}

void streetAddresses(std::vector<std::string> &words)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!isAllDigits(Words::parts(words[i]).core) || Words::parts(words[i]).core.size() > 6)
            continue;
        for (std::size_t k = i + 2; k <= i + 4 && k < words.size(); ++k) {
            if (!Words::parts(words[k - 1]).after.empty() && k - 1 > i)
                break;
            if (!isStreetWord(Words::key(words[k])))
                continue;
            for (std::size_t j = i + 1; j <= k; ++j)
                words[j] = capitalized(words[j]);
            break;
        }
    }
}

void capitalI(std::vector<std::string> &words)
{
    for (auto &word : words) {
        const WordParts parts = Words::parts(word);
        const std::string core = Unicode::lower(parts.core);
        if (core == "i" || core == "i'm" || core == "i've" || core == "i'll" || core == "i'd" || core == "i\u2019m" ||
            core == "i\u2019ve" || core == "i\u2019ll" || core == "i\u2019d")
            word = std::string(parts.before) + "I" + std::string(parts.core.substr(1)) + std::string(parts.after);
    }
}

void sentenceCapitals(std::vector<std::string> &words, const Tidier::Options &options)
{
    bool startsSentence = options.capitalizeFirst;
    std::size_t i = 0;
    while (i < words.size()) {
        if (options.separatorsStartSentences && SpokenCommands::separatorAt(words, i) > 0) {
            i += SpokenCommands::separatorAt(words, i);
            startsSentence = true;
            continue;
        }
        if (startsSentence && !Words::parts(words[i]).core.empty()) {
            words[i] = capitalized(words[i]);
            startsSentence = false;
        }
        if (Words::endsSentence(words[i]))
            startsSentence = true;
        ++i;
    }
}

void finalPeriod(std::vector<std::string> &words, const Tidier::Options &options)
{
    if (words.empty())
        return;
    if (options.separatorsStartSentences && words.size() >= 2 && SpokenCommands::separatorAt(words, words.size() - 2))
        return;
    const char32_t last = Unicode::last(words.back());
    if (Unicode::isLetterOrDigit(last) || last == U')' || last == U'"' || last == U'\'')
        words.back() += ".";
}

} // namespace

std::vector<std::string> Tidier::tidy(const std::vector<std::string> &words, const Options &options)
{
    std::vector<std::string> out = spokenNumbers(spokenPunctuation(words));
    streetAddresses(out);
    capitalI(out);
    sentenceCapitals(out, options);
    if (options.finalPeriod && !out.empty() && !Words::endsSentence(out.back()))
        finalPeriod(out, options);
    return out;
}

bool Tidier::startsSentenceAfter(const std::optional<std::string> &before)
{
    if (!before)
        return true;
    const std::string &text = *before;
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (end == 0)
        return true;
    const char c = text[end - 1];
    return c == '.' || c == '!' || c == '?' || c == '\n' || c == '\r';
}

bool Tidier::mayCloseBefore(const std::optional<std::string> &after)
{
    if (!after)
        return true;
    for (const char c : *after) {
        if (c == '\n' || c == '\r')
            return true;
        if (!Words::isSpace(c))
            return false;
    }
    return true;
}

std::size_t Tidier::pendingTail(const std::vector<std::string> &words)
{
    const std::size_t n = words.size();
    std::size_t pending = 0;
    while (pending < n && digitOf(Words::key(words[n - 1 - pending]), true) >= 0)
        ++pending;
    if (n > 0 && Words::key(words[n - 1]) == "question")
        pending = std::max<std::size_t>(pending, 1);
    // An address may still get its street word: hold back a number among the last three words
    // and what follows it.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        if (isAllDigits(Words::parts(words[n - back]).core))
            pending = std::max(pending, back);
    }
    return pending;
}

} // namespace ravlo::helper
