// Any bytes as a WAV file: the reader either refuses them or gives at most one sample per two
// bytes of the file (the smallest frame it reads is one 16-bit sample).

#include "wav.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto audio = wav::decode(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.wav");
    if (audio && audio.value().samples.size() > size / 2)
        __builtin_trap();
    return 0;
}
