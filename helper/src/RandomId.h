#pragma once

#include <string>

namespace ravlo::helper {

// Fresh identifiers for what the engine stores: 16 lower-case hexadecimal digits from
// OpenSSL's random generator. Only such texts ever name a file the engine writes.
class RandomId {
public:
    static std::string make();
    // True for exactly 16 characters of 0-9 and a-f.
    static bool looksValid(const std::string &id);
};

} // namespace ravlo::helper
