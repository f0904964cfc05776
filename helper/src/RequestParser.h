#pragma once

#include "Request.h"

#include <cstddef>
#include <string_view>

namespace ravlo::helper {

// Turns one request frame (the bytes before the line feed) into a `Request`, or throws
// `RequestError` with a readable text: not JSON, not an object, "op" missing or not a text,
// "id" not a text, "params" not an object, nesting deeper than `kMaxDepth`, more than
// `kMaxValues` JSON values (every number, text, literal, array and object counts one).
// "params" may be absent or null, which reads as an empty object.
//
// The value limit is checked while parsing, so a request of millions of numbers is refused
// after the first `kMaxValues` of them instead of becoming a tree of 16-byte values many times
// the request's size. No operation takes more than a few thousand values; audio comes as one
// base64 text.
class RequestParser {
public:
    static constexpr std::size_t kMaxDepth = 32;
    static constexpr std::size_t kMaxOpLength = 64;
    static constexpr std::size_t kMaxValues = 100000;

    static Request parse(std::string_view frame);
};

} // namespace ravlo::helper
