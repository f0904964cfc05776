#pragma once

// String helpers and option-value parsers of the transcriber library. Strings are byte strings:
// nothing here decodes UTF-8. Failures raise std::runtime_error with the text given below.
// No state, no locks: safe from any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every occurrence of `from` replaced by `to`, left to right; `to` is never rescanned. An empty
// `from` changes nothing.
std::string replace_all(std::string text, const std::string &from, const std::string &to);

// `text` without the leading and trailing bytes that occur in `characters`.
std::string trim(const std::string &text, const std::string &characters);

// The pieces between occurrences of `delimiter`, empty pieces included; empty text gives one
// empty piece, and an empty delimiter the whole text.
std::vector<std::string> split(const std::string &text, const std::string &delimiter);

bool starts_with(const std::string &text, const std::string &prefix);
bool ends_with(const std::string &text, const std::string &suffix);

// Each byte through the C library's tolower (A-Z to a-z under the C locale).
std::string to_lowercase(const std::string &text);

// Each name (a non-null C string) mapped to its position; a repeated name keeps its last one.
std::map<std::string, size_t> name_to_index(const std::vector<const char *> &names);

// `base` and `component` joined with exactly one '/': one slash is dropped from the end of
// `base` and one from the start of `component`; an empty side gives the other.
std::string append_path_component(const std::string &base, const std::string &component);

// "true"/"1" and "false"/"0" in any letter case, nothing else; raises
// "Invalid boolean string: '<value>'" (or "...: nullptr" for null).
bool bool_from_string(const std::string &value);
bool bool_from_string(const char *value);

// The standard conversions (leading white space skipped, the longest numeric prefix read, the
// rest ignored, out-of-range refused); raise "Invalid <type> string: '<value>': <reason>" (or
// "...: nullptr" for null). size_t_from_string("-1") is the largest size_t, as strtoul gives.
float float_from_string(const std::string &value);
float float_from_string(const char *value);
int32_t int32_from_string(const std::string &value);
int32_t int32_from_string(const char *value);
size_t size_t_from_string(const std::string &value);
size_t size_t_from_string(const char *value);
