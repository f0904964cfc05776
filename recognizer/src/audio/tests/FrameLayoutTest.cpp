#include "FrameLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace rv::audio {
namespace {

struct LayoutCase {
    std::size_t samples;
    std::int64_t frames, rows, extended_length, pad, whole_frames;
};

TEST(FrameLayout, CountsFramesRowsAndPadding)
{
    const LayoutCase cases[] = {
        // One hop: extended to 161 samples, padded to 481, shorter than one 512-sample frame.
        {160, 2, 1, 161, 160, 0},
        {224, 2, 1, 224, 223, 1},
        {225, 2, 1, 225, 224, 2},
        {250, 2, 1, 250, 249, 2},
        {319, 2, 1, 319, 256, 2},
        // Three frames of a centred analysis; the last is dropped.
        {320, 2, 1, 320, 256, 3},
        // 160 times an odd number: one zero appended, the frame count unchanged.
        {480, 4, 2, 481, 256, 4},
        {481, 4, 2, 481, 256, 4},
        {800, 6, 3, 801, 256, 6},
        {1280, 8, 4, 1280, 256, 9},
        {16000, 100, 50, 16000, 256, 101},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.samples);
        const auto layout = frame_layout(c.samples);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->frames, c.frames);
        EXPECT_EQ(layout->rows, c.rows);
        EXPECT_EQ(layout->extended_length, c.extended_length);
        EXPECT_EQ(layout->pad, c.pad);
        EXPECT_EQ(layout->whole_frames, c.whole_frames);
    }
}

TEST(FrameLayout, FewerThanOneHopHasNoLayout)
{
    EXPECT_FALSE(frame_layout(0).has_value());
    EXPECT_FALSE(frame_layout(159).has_value());
}

TEST(FrameLayout, BlocksBeyondA32BitCountAreRefused)
{
    constexpr auto kMax = std::size_t(std::numeric_limits<std::int32_t>::max());
    const auto largest = frame_layout(kMax);
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(largest->extended_length, std::int64_t(kMax));
    EXPECT_THROW(frame_layout(kMax + 1), std::length_error);
    EXPECT_THROW(frame_layout(std::numeric_limits<std::size_t>::max()), std::length_error);
}

} // namespace
} // namespace rv::audio
