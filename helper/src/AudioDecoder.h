#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ravlo::helper {

// Audio as the protocol carries it: base64 of 32-bit IEEE floats in little-endian order, mono,
// 16,000 samples per second.
class AudioDecoder {
public:
    static constexpr int kSampleRate = 16000;
    // 300 s, the application's capture cap.
    static constexpr std::size_t kMaxSamples = 4800000;

    // Throws `RequestError` naming `what` when the text is not base64, is not a whole number of
    // samples, holds more than `maxSamples` samples, or holds a sample that is not finite.
    static std::vector<float> decode(std::string_view base64, std::string_view what,
                                     std::size_t maxSamples = kMaxSamples);

    // The inverse, for tests and tools.
    static std::string encode(const std::vector<float> &samples);
};

} // namespace ravlo::helper
