/*
 * Converts between base64 text and float samples. decode() checks the size, has Base64 turn the
 * text into bytes, then builds and checks the samples one by one; the first failed check throws,
 * so no partial result is returned. encode() runs the same steps backwards without the checks.
 */
#include "AudioDecoder.h"

#include "Base64.h"
#include "RequestError.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace ravlo::helper {
namespace {

float sampleAt(const std::uint8_t *bytes)
{
    // Assembling the value by shifts gives the same result on any host byte order and needs no
    // alignment of `bytes`.
    std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return std::bit_cast<float>(bits);
}

} // namespace

std::vector<float> AudioDecoder::decode(std::string_view base64, std::string_view what, std::size_t maxSamples)
{
    // Refuse an oversized text before decoding it: 4 bytes per sample, 4 characters per 3 bytes.
    if (base64.size() / 4 * 3 / 4 > maxSamples + 1)
        throw RequestError(std::string(what) + " holds more than " + std::to_string(maxSamples) + " samples");
    const std::vector<std::uint8_t> bytes = Base64::decode(base64, what);
    if (bytes.size() % 4 != 0)
        throw RequestError(std::string(what) + " is not a whole number of 32-bit samples (" +
                           std::to_string(bytes.size()) + " bytes)");
    const std::size_t count = bytes.size() / 4;
    // The estimate above allows one sample of slack, so this exact check is still needed: with a
    // limit of 4096, 4097 samples make 16388 bytes and 21852 characters, estimated at 4097, which
    // passes there and is refused here.
    if (count > maxSamples)
        throw RequestError(std::string(what) + " holds more than " + std::to_string(maxSamples) + " samples");
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = sampleAt(bytes.data() + 4 * i);
        if (!std::isfinite(samples[i]))
            throw RequestError(std::string(what) + " holds a sample that is not a finite number (sample " +
                               std::to_string(i) + ")");
    }
    return samples;
}

std::string AudioDecoder::encode(const std::vector<float> &samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
        // Lowest byte first, the order sampleAt() reads.
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    return Base64::encode(bytes.data(), bytes.size());
}

} // namespace ravlo::helper
