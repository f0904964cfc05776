/*
 * Turns, cuts and joins byte strings, and parses option values from text. Results depend on the
 * arguments alone (and on the C locale for letter case and the decimal point), so calls need no
 * order. The parsers come in pairs: the C-string overload turns away null, from which no
 * std::string may be built, and hands the rest to the std::string overload.
 */
#include "string-utils.h"

#include <cctype>
#include <stdexcept>

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    // An empty pattern would match everywhere, forever.
    if (from.empty())
        return text;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Stepping over the inserted text ends the loop even when `to` contains `from`: with "a"
        // to "aa", "ba" becomes "baa" and the search resumes at 3, the end.
        at += to.size();
    }
    return text;
}

std::string trim(const std::string &text, const std::string &characters)
{
    const size_t begin = text.find_first_not_of(characters);
    if (begin == std::string::npos)
        return {};
    // A byte to keep exists by now, so this cannot be npos; if it is the sole one, end equals
    // begin and the length is 1.
    const size_t end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> split(const std::string &text, const std::string &delimiter)
{
    if (delimiter.empty())
        return {text};
    std::vector<std::string> pieces;
    size_t begin = 0;
    // "a,,b" split at "," gives "a" (begin 0), "" (begin 2), then "b" after the loop. A trailing
    // delimiter leaves begin at text.size(), where substr still returns an empty string.
    for (size_t at; (at = text.find(delimiter, begin)) != std::string::npos; begin = at + delimiter.size())
        pieces.push_back(text.substr(begin, at - begin));
    pieces.push_back(text.substr(begin));
    return pieces;
}

bool starts_with(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string &text, const std::string &suffix)
{
    // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
    // compare would throw std::out_of_range.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string to_lowercase(const std::string &text)
{
    std::string lower = text;
    // tolower is undefined for negative values other than EOF, and a plain char of 0x80 or above
    // may be negative, hence the unsigned char cast.
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::map<std::string, size_t> name_to_index(const std::vector<const char *> &names)
{
    std::map<std::string, size_t> indices;
    for (size_t i = 0; i < names.size(); ++i)
        indices[names[i]] = i;
    return indices;
}

std::string append_path_component(const std::string &base, const std::string &component)
{
    std::string left = base;
    // A single slash goes, so "a//" and "b" give "a//b".
    if (!left.empty() && left.back() == '/')
        left.pop_back();
    std::string right = component;
    if (!right.empty() && right.front() == '/')
        right.erase(0, 1);
    if (right.empty())
        return left;
    if (left.empty())
        return right;
    return left + "/" + right;
}

bool bool_from_string(const std::string &value)
{
    const std::string lower = to_lowercase(value);
    if (lower == "true" || lower == "1")
        return true;
    if (lower == "false" || lower == "0")
        return false;
    throw std::runtime_error("Invalid boolean string: '" + value + "'");
}

bool bool_from_string(const char *value)
{
    if (!value)
        throw std::runtime_error("Invalid boolean string: nullptr");
    return bool_from_string(std::string(value));
}

float float_from_string(const std::string &value)
{
    // stof throws std::invalid_argument or std::out_of_range; both derive from std::logic_error,
    // so one handler covers them.
    try {
        return std::stof(value);
    } catch (const std::logic_error &error) {
        throw std::runtime_error("Invalid float string: '" + value + "': " + error.what());
    }
}

float float_from_string(const char *value)
{
    if (!value)
        throw std::runtime_error("Invalid float string: nullptr");
    return float_from_string(std::string(value));
}

int32_t int32_from_string(const std::string &value)
{
    // stoi checks against the range of int, which is the int32_t range only while both have the
    // same width.
    static_assert(sizeof(int) == sizeof(int32_t));
    try {
        return std::stoi(value, nullptr, 10);
    } catch (const std::logic_error &error) {
        throw std::runtime_error("Invalid int32_t string: '" + value + "': " + error.what());
    }
}

int32_t int32_from_string(const char *value)
{
    if (!value)
        throw std::runtime_error("Invalid int32_t string: nullptr");
    return int32_from_string(std::string(value));
}

size_t size_t_from_string(const std::string &value)
{
    static_assert(sizeof(unsigned long) == sizeof(size_t));
    try {
        return std::stoul(value, nullptr, 10);
    } catch (const std::logic_error &error) {
        throw std::runtime_error("Invalid size_t string: '" + value + "': " + error.what());
    }
}

size_t size_t_from_string(const char *value)
{
    if (!value)
        throw std::runtime_error("Invalid size_t string: nullptr");
    return size_t_from_string(std::string(value));
}
