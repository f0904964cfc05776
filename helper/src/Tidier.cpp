#include "Tidier.h"

#include "Capitals.h"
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

// The months that are English words in lower case too.
constexpr std::array<std::string_view, 3> kCommonWordMonths = {"march", "may", "august"};

// The ordinals of the days, but for the compounds ("twenty first"); the first nine also end
// the compounds.
constexpr std::array<std::string_view, 21> kOrdinals = {
    "first",     "second",    "third",       "fourth",     "fifth",      "sixth",      "seventh",
    "eighth",    "ninth",     "tenth",       "eleventh",   "twelfth",    "thirteenth", "fourteenth",
    "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth", "twentieth",  "thirtieth"};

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

bool isCommonWordMonth(std::string_view key)
{
    return std::find(kCommonWordMonths.begin(), kCommonWordMonths.end(), key) != kCommonWordMonths.end();
}

bool isTens(std::string_view key)
{
    return key == "twenty" || key == "thirty";
}

// "first" to "ninth": what ends a compound ordinal.
bool isUnitOrdinal(std::string_view key)
{
    return std::find(kOrdinals.begin(), kOrdinals.begin() + 9, key) != kOrdinals.begin() + 9;
}

// A day of the month written in digits: "1" to "31".
bool isDayNumber(std::string_view key)
{
    if (!isAllDigits(key) || key.size() > 2)
        return false;
    const int day = std::stoi(std::string(key));
    return day >= 1 && day <= 31;
}

// One word that is a day's ordinal: "fourteenth", "twenty-first", "14th", "1st".
bool isOrdinal(std::string_view key)
{
    if (std::find(kOrdinals.begin(), kOrdinals.end(), key) != kOrdinals.end())
        return true;
    const std::size_t dash = key.find('-');
    if (dash != std::string_view::npos)
        return isTens(key.substr(0, dash)) && isUnitOrdinal(key.substr(dash + 1));
    if (key.size() < 3)
        return false;
    const std::string_view suffix = key.substr(key.size() - 2);
    return isDayNumber(key.substr(0, key.size() - 2)) &&
           (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th");
}

bool hasNoPunctuation(const std::string &word)
{
    const WordParts parts = Words::parts(word);
    return parts.before.empty() && parts.after.empty();
}

// Whether a day is said from `at` on, after a month: an ordinal other than a bare "first" or
// "second" (which follow "may" as often as not: "you may first ask"), a compound ordinal, or
// a day number.
bool dayAt(const std::vector<std::string> &words, std::size_t at)
{
    if (at >= words.size() || !Words::parts(words[at]).before.empty())
        return false;
    const std::string key = Words::key(words[at]);
    if (key == "first" || key == "second")
        return false;
    if (isOrdinal(key) || isDayNumber(key))
        return true;
    return isTens(key) && Words::parts(words[at]).after.empty() && at + 1 < words.size() &&
           hasNoPunctuation(words[at + 1]) && isUnitOrdinal(Words::key(words[at + 1]));
}

// Whether the month word at `at` follows its day: "the fourteenth of march".
bool monthAfterDay(const std::vector<std::string> &words, std::size_t at)
{
    return Words::parts(words[at]).before.empty() && at >= 2 && Words::key(words[at - 1]) == "of" &&
           hasNoPunctuation(words[at - 1]) && Words::parts(words[at - 2]).after.empty() &&
           isOrdinal(Words::key(words[at - 2]));
}

// Whether the month word at `at` stands beside a date: "the fourteenth of march",
// "march fourteenth", "may the fourth", "august 3".
bool monthBesideDate(const std::vector<std::string> &words, std::size_t at)
{
    if (monthAfterDay(words, at))
        return true;
    if (!Words::parts(words[at]).after.empty())
        return false;
    std::size_t day = at + 1;
    if (day < words.size() && Words::key(words[day]) == "the" && hasNoPunctuation(words[day]))
        ++day;
    return dayAt(words, day);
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

// After the sentence capitals, so a word at a sentence's start ("Nasa") still gets the
// dictionary's spelling: a capital on the first letter alone counts as none.
void dictionaryCapitals(std::vector<std::string> &words, const Tidier::Options &options)
{
    if (options.capitals == nullptr || !options.capitals->loaded())
        return;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordParts parts = Words::parts(words[i]);
        const std::string core(parts.core);
        const std::string lower = Unicode::lower(core);
        if (core.empty() || options.keptSpellings.count(core) > 0 ||
            (Unicode::hasUpper(core) && core != Unicode::upperFirst(lower)))
            continue;
        std::optional<std::string> spelling = options.capitals->spellingOf(lower);
        if (!spelling && isCommonWordMonth(lower) && monthBesideDate(words, i))
            spelling = Unicode::upperFirst(lower);
        if (spelling && *spelling != core)
            words[i] = std::string(parts.before) + *spelling + std::string(parts.after);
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

// How many words at the end a month word starts whose capital a day still to come may give:
// "may", "may the", "march twenty", "august 1" (which "2 3" would make a number); not one
// that follows its day, whose capital nothing after it changes.
std::size_t pendingMonth(const std::vector<std::string> &words)
{
    const std::size_t n = words.size();
    for (std::size_t back = std::min<std::size_t>(3, n); back >= 1; --back) {
        const std::size_t at = n - back;
        if (!isCommonWordMonth(Words::key(words[at])) || !Words::parts(words[at]).after.empty() ||
            monthAfterDay(words, at))
            continue;
        const bool open =
            std::all_of(words.end() - static_cast<std::ptrdiff_t>(back) + 1, words.end(), [](const std::string &word) {
                const std::string key = Words::key(word);
                return hasNoPunctuation(word) && (key == "the" || isTens(key) || isAllDigits(key));
            });
        if (open)
            return back;
    }
    return 0;
}

} // namespace

std::vector<std::string> Tidier::tidy(const std::vector<std::string> &words, const Options &options)
{
    std::vector<std::string> out = spokenNumbers(spokenPunctuation(words));
    streetAddresses(out);
    capitalI(out);
    sentenceCapitals(out, options);
    dictionaryCapitals(out, options);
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

std::size_t Tidier::pendingTail(const std::vector<std::string> &words, bool dates)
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
    if (dates)
        pending = std::max(pending, pendingMonth(words));
    return pending;
}

} // namespace ravlo::helper
