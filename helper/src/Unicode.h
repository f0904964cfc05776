#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ravlo::helper {

// The few Unicode facts the text rules need, through ICU. Texts are UTF-8; the protocol's
// parser has already refused invalid UTF-8, and an invalid byte met here counts as one
// replacement character.
class Unicode {
public:
    // User-perceived characters (extended grapheme clusters): the unit of the preview's
    // "trim" and "settled" and of the field deletes.
    static std::size_t graphemes(std::string_view text);
    // Unicode scalar values: the unit of the live typing's "settled".
    static std::size_t scalars(std::string_view text);

    static std::string lower(std::string_view text);
    // The text with its first scalar upper-cased, the rest unchanged.
    static std::string upperFirst(std::string_view text);

    static bool isLetterOrDigit(char32_t c);
    static bool isLetter(char32_t c);
    static bool isUpper(char32_t c);
    static bool hasLetterOrDigit(std::string_view text);
    static bool hasUpper(std::string_view text);
    // The first scalar of `text`, or 0 for an empty text.
    static char32_t first(std::string_view text);
    // The last scalar of `text`, or 0 for an empty text.
    static char32_t last(std::string_view text);
};

} // namespace ravlo::helper
