#pragma once

// The character classes and mappings the tokenizer applies to UTF-8 texts.

#include <cstddef>
#include <string>
#include <string_view>

namespace tokenizer::unicode {

// The code point starting at `offset` of valid UTF-8 `text`, and the offset after it.
char32_t next(std::string_view text, std::size_t &offset);
void append(std::string &text, char32_t c);

// An ASCII letter, or from U+00AA up a character with the Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
// is_alphabetic, an ASCII digit, or from U+00AA up a character of a numeric general category.
bool is_alphanumeric(char32_t c);
bool is_white_space(char32_t c);
// The full upper-case mapping of `c` (one or more characters), as UTF-8.
std::string to_upper(char32_t c);

// `bytes` as text, each ill-formed sequence replaced by U+FFFD (maximal subparts, as the
// Unicode standard recommends).
std::string from_bytes_lossy(std::string_view bytes);
// `text` without white space at either end.
std::string_view trim(std::string_view text);

} // namespace tokenizer::unicode
