// Any bytes as the "audio" text: the decoder either refuses it with a RequestError or gives
// whole, finite samples that encode back to the same text.

#include "AudioDecoder.h"
#include "Base64.h"
#include "RequestError.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ravlo::helper;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const std::vector<float> samples = AudioDecoder::decode(text, "audio", 4096);
        for (const float s : samples) {
            if (!std::isfinite(s))
                __builtin_trap();
        }
        const std::string again = AudioDecoder::encode(samples);
        if (AudioDecoder::decode(again, "audio", 4096) != samples)
            __builtin_trap();
    } catch (const RequestError &) {
    }
    try {
        const std::vector<std::uint8_t> bytes = Base64::decode(text, "bytes");
        if (Base64::decode(Base64::encode(bytes.data(), bytes.size()), "bytes") != bytes)
            __builtin_trap();
    } catch (const RequestError &) {
    }
    return 0;
}
