#include "FrameLayout.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace rv::audio {

std::optional<FrameLayout> frame_layout(std::size_t samples)
{
    const std::size_t hops = samples / kHop;
    if (hops == 0) {
        return std::nullopt;
    }
    constexpr auto kMaxSamples = std::size_t(std::numeric_limits<std::int32_t>::max());
    // A centred analysis gives hops + 1 frames; an odd count loses its last frame. The block is
    // extended with zeros to the shortest length whose reflection still fills the frames kept
    // (which adds one sample exactly when n = 320 * pairs - 160).
    const std::size_t pairs = (hops + 1) / 2;
    const std::size_t needed = 2 * kHop * pairs - (kHop - 1);
    const std::size_t extended = std::max(samples, needed);
    if (extended > kMaxSamples) {
        throw std::length_error("a block of " + std::to_string(samples) +
                                " samples is too long for the front end (at most " + std::to_string(kMaxSamples) + ")");
    }
    FrameLayout layout;
    layout.frames = std::int64_t(2 * pairs);
    layout.rows = std::int64_t(pairs);
    layout.extended_length = std::int64_t(extended);
    layout.pad = std::min<std::int64_t>(layout.extended_length - 1, kFftLength / 2);
    const std::int64_t padded = layout.extended_length + 2 * layout.pad;
    layout.whole_frames = padded < kFftLength ? 0 : (padded - kFftLength) / kHop + 1;
    return layout;
}

} // namespace rv::audio
