#pragma once

// How many analysis frames and feature rows a block of samples gives, and how the front end
// extends and pads the block before it frames it. Pure arithmetic on the sample count.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rv::audio {

inline constexpr std::int64_t kSampleRate = 16000; // samples per second
inline constexpr std::int64_t kWindowLength = 400; // samples (25 ms) of Hann window per frame
inline constexpr std::int64_t kFftLength = 512;    // samples per FFT frame
inline constexpr std::int64_t kHop = 160;          // samples (10 ms) between frames
inline constexpr std::int64_t kBands = 80;         // mel bands per frame
inline constexpr std::int64_t kBins = kFftLength / 2 + 1;
inline constexpr std::int64_t kRowWidth = 4 * kBands; // two frames of log-mels and deltas

struct FrameLayout {
    std::int64_t frames = 0;          // frames kept: the centred frame count lowered to even
    std::int64_t rows = 0;            // feature rows, frames / 2
    std::int64_t extended_length = 0; // samples after the zero extension (n')
    std::int64_t pad = 0;             // reflected samples on each side, min(n' - 1, 256)
    std::int64_t whole_frames = 0;    // whole 512-sample frames at hop 160 in the padded block
};

// The layout for `samples` input samples; nothing for fewer than one hop (160). When the
// extended block would not fit in a signed 32-bit count, throws std::length_error: the caller
// passed a block far beyond any decoding window, which the C interface reports as an internal
// error. whole_frames may be below frames (160 to 224 samples): then no row can be formed.
std::optional<FrameLayout> frame_layout(std::size_t samples);

} // namespace rv::audio
