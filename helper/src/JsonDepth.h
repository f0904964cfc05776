#pragma once

#include <cstddef>
#include <string_view>

namespace ravlo::helper {

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it (string
// contents and escapes are skipped). Used to refuse absurdly nested input before the parser
// and the value destructor, which both walk the nesting, ever see it. Malformed text gives some
// number; the parser reports the real fault afterwards.
class JsonDepth {
public:
    static std::size_t of(std::string_view text);
};

} // namespace ravlo::helper
