/*
 * Makes and checks identifiers; what make returns passes looksValid, so the two must change
 * together.
 */
#include "RandomId.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace ravlo::helper {

std::string RandomId::make()
{
    std::array<unsigned char, 8> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the random generator failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        // The high half comes first: byte 0x3f gives "3", then "f", and 8 bytes give 16 digits.
        id.push_back(kDigits[b >> 4]);
        id.push_back(kDigits[b & 0x0f]);
    }
    return id;
}

bool RandomId::looksValid(const std::string &id)
{
    if (id.size() != 16)
        return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace ravlo::helper
