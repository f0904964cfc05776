/*
 * Finds the deepest bracket nesting in one pass with constant memory; `[{"a":"]"}]` gives 2, as
 * the bracket in the string is skipped.
 */
#include "JsonDepth.h"

namespace ravlo::helper {

std::size_t JsonDepth::of(std::string_view text)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // Clearing the flag first makes an escaped quote or backslash plain content.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest)
                deepest = depth;
            break;
        case ']':
        case '}':
            // Keeps the unsigned count from wrapping on a surplus closing bracket.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

} // namespace ravlo::helper
