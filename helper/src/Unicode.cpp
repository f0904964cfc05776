/*
 * Counts, case-maps and classifies UTF-8 text through ICU. The scalar count, both case mappings,
 * the two searches over a whole text and first share the loop in forEachScalar, so they decode
 * alike and see U+FFFD where bytes are malformed. graphemes instead converts to UTF-16, which its
 * break iterator reads, and last finds where the final scalar starts and hands the rest to first.
 * No state is kept between calls.
 */
#include "Unicode.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace ravlo::helper {
namespace {

std::u16string toUtf16(std::string_view text)
{
    if (text.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no buffer this call only measures: it sets length to the UTF-16 units needed and
    // reports a buffer overflow in status.
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // ICU functions return at once when status already holds a failure, so the expected overflow
    // has to be cleared before the real conversion.
    status = U_ZERO_ERROR;
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    u_strFromUTF8WithSub(wide.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    // The buffer has exactly length units and no room for a terminator; ICU reports that as a
    // warning, which U_SUCCESS accepts.
    return U_SUCCESS(status) ? wide : std::u16string();
}

// Calls `visit(scalar, byteOffset, byteLength)` for each scalar of `text`; stops when it
// answers false.
template <typename Visit> void forEachScalar(std::string_view text, Visit visit)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto size = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < size) {
        const int32_t start = offset;
        UChar32 c = 0;
        // U8_NEXT moves offset past the sequence and makes c negative when it is malformed.
        U8_NEXT(bytes, offset, size, c);
        if (c < 0)
            c = 0xFFFD;
        if (!visit(static_cast<char32_t>(c), static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)))
            return;
    }
}

void appendUtf8(std::string &out, char32_t c)
{
    uint8_t buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
    // A surrogate or a value above 0x10FFFF sets error, and then nothing is appended.
    if (!error)
        out.append(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(length));
}

} // namespace

std::size_t Unicode::graphemes(std::string_view text)
{
    const std::u16string wide = toUtf16(text);
    if (wide.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator refers to the text without copying it, so wide has to live until ubrk_close.
    UBreakIterator *iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(wide.data()),
                                         static_cast<int32_t>(wide.size()), &status);
    if (U_FAILURE(status))
        return scalars(text);
    std::size_t count = 0;
    ubrk_first(iterator);
    // The start at 0 is not counted; each later boundary ends one cluster. "e" followed by U+0301
    // has boundaries 0 and 2, so the count is 1.
    while (ubrk_next(iterator) != UBRK_DONE)
        ++count;
    ubrk_close(iterator);
    return count;
}

std::size_t Unicode::scalars(std::string_view text)
{
    std::size_t count = 0;
    forEachScalar(text, [&](char32_t, std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string Unicode::lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    forEachScalar(text, [&](char32_t c, std::size_t, std::size_t) {
        // One scalar maps to one scalar, but its byte length can change, so the reserve above is
        // only an estimate.
        appendUtf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
        return true;
    });
    return out;
}

std::string Unicode::upperFirst(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool firstDone = false;
    forEachScalar(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (firstDone) {
            // Copying the original bytes leaves malformed ones after the first scalar as they
            // were.
            out.append(text.substr(offset, length));
        } else {
            appendUtf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
            firstDone = true;
        }
        return true;
    });
    return out;
}

bool Unicode::isLetterOrDigit(char32_t c)
{
    return u_isalnum(static_cast<UChar32>(c));
}

bool Unicode::isLetter(char32_t c)
{
    return u_isalpha(static_cast<UChar32>(c));
}

bool Unicode::isUpper(char32_t c)
{
    // This tests the Uppercase property, which is wider than the category of upper-case letters:
    // the Roman numeral U+2167 has it too.
    return u_isUUppercase(static_cast<UChar32>(c));
}

bool Unicode::hasLetterOrDigit(std::string_view text)
{
    bool found = false;
    forEachScalar(text, [&](char32_t c, std::size_t, std::size_t) {
        found = isLetterOrDigit(c);
        return !found;
    });
    return found;
}

bool Unicode::hasUpper(std::string_view text)
{
    bool found = false;
    forEachScalar(text, [&](char32_t c, std::size_t, std::size_t) {
        found = u_isUUppercase(static_cast<UChar32>(c));
        return !found;
    });
    return found;
}

char32_t Unicode::first(std::string_view text)
{
    char32_t result = 0;
    forEachScalar(text, [&](char32_t c, std::size_t, std::size_t) {
        result = c;
        return false;
    });
    return result;
}

char32_t Unicode::last(std::string_view text)
{
    if (text.empty())
        return 0;
    // Step back over continuation bytes to the start of the last scalar.
    std::size_t start = text.size() - 1;
    // For "é" (C3 A9) start begins at 1, A9 is a continuation byte, and the loop stops at 0 on C3.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return first(text.substr(start));
}

} // namespace ravlo::helper
