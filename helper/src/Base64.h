#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravlo::helper {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks), through OpenSSL.
class Base64 {
public:
    // Throws `RequestError` naming `what` when `text` is not strict base64: a length that is not
    // a multiple of 4, a character outside the alphabet (white space included), or "=" anywhere
    // but in the last two places.
    static std::vector<std::uint8_t> decode(std::string_view text, std::string_view what);

    static std::string encode(const std::uint8_t *bytes, std::size_t size);
};

} // namespace ravlo::helper
