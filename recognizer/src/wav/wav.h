#pragma once

// Reading RIFF/WAVE files into one channel of 32-bit float samples (nominally in [-1, 1)), with
// the sample rate exactly as the file states it: no resampling, no check of the rate.
//
// Encodings read: integer PCM (format 1, also as the sub-format of the extensible format 0xFFFE)
// of 16, 24 or 32 bits, and IEEE float (format 3) of 32 bits. Every other encoding, 8-bit PCM
// included, is refused with "unsupported WAV encoding (format F, B bits)". Channels are mixed
// down by averaging; a trailing partial frame is ignored.

#include "Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wav {

struct Audio {
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
};

// The audio of the file at `path`. Failures: the operating system's error; "<path> is not a WAV
// file"; "WAV data before its format"; the unsupported-encoding text; "<path> has no audio".
rv::Result<Audio> read(const std::string &path);
// The same from the file's bytes; `path` only names the file in error texts.
rv::Result<Audio> decode(std::string_view bytes, const std::string &path);

} // namespace wav
