/*
 * Walks UTF-8 text one code point at a time and classifies or maps the code points through ICU,
 * with ASCII letters and digits answered by plain comparisons. next() decodes and append()
 * encodes; from_bytes_lossy() feeds one into the other, and trim() steps with next() from both
 * ends. Ill-formed input comes out as U+FFFD, not as an error, and no state is kept between calls.
 */
#include "Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace tokenizer::unicode {

char32_t next(std::string_view text, std::size_t &offset)
{
    UChar32 c = 0;
    std::int32_t at = static_cast<std::int32_t>(offset);
    // `offset` must be below the text's size. U8_NEXT moves on by at least one byte even over an
    // ill-formed sequence, where it sets c negative, so a loop over next() ends.
    U8_NEXT(text.data(), at, static_cast<std::int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(at);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append(std::string &text, char32_t c)
{
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool failed = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), failed);
    if (failed)
        text += "\xEF\xBF\xBD";
    else
        text.append(buffer, static_cast<std::size_t>(length));
}

bool is_alphabetic(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_alphanumeric(char32_t c)
{
    if (c < 0x80)
        return is_alphabetic(c) || (c >= '0' && c <= '9');
    if (c < 0xAA)
        return false;
    if (is_alphabetic(c))
        return true;
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string to_upper(char32_t c)
{
    UChar source[2] = {};
    std::int32_t source_length = 0;
    UBool failed = false;
    U16_APPEND(source, source_length, 2, static_cast<UChar32>(c), failed);
    UChar upper[16];
    UErrorCode status = U_ZERO_ERROR;
    // One character can become several, as U+00DF gives "SS", so the result is read back below as
    // a run of UTF-16 units.
    const std::int32_t upper_length = u_strToUpper(upper, 16, source, source_length, "", &status);
    std::string result;
    if (failed || U_FAILURE(status)) {
        append(result, c);
        return result;
    }
    for (std::int32_t i = 0; i < upper_length;) {
        UChar32 u = 0;
        U16_NEXT(upper, i, upper_length, u);
        append(result, static_cast<char32_t>(u));
    }
    return result;
}

std::string from_bytes_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();)
        append(text, next(bytes, offset));
    return text;
}

std::string_view trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t after = begin;
        if (!is_white_space(next(text, after)))
            break;
        begin = after;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Back up over continuation bytes (10xxxxxx) to the last character's first byte: for
        // U+3000, E3 80 80, start moves back two more bytes.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t after = start;
        // The character must end exactly at `end`; stray continuation bytes after a space do not,
        // so they are kept.
        if (!is_white_space(next(text, after)) || after != end)
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace tokenizer::unicode
