#pragma once

#include "Request.h"

#include <cstddef>
#include <string_view>

namespace ravlo::helper {

// Turns one request frame (the bytes before the line feed) into a `Request`, or throws
// `RequestError` with a readable text: not JSON, not an object, "op" missing or not a text,
// "id" not a text, "params" not an object, nesting deeper than `kMaxDepth`.
// "params" may be absent or null, which reads as an empty object.
class RequestParser {
public:
    static constexpr std::size_t kMaxDepth = 32;
    static constexpr std::size_t kMaxOpLength = 64;

    static Request parse(std::string_view frame);
};

} // namespace ravlo::helper
