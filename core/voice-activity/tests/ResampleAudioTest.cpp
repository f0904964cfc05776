// resample_audio: output lengths and values for equal rates, box-averaged downsampling and
// linearly interpolated upsampling, and the refusal of rates that would ask for absurd sizes.

#include "resample_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each sample equals its own index, so the expected mean of a box of inputs can be worked out from
// the indices alone.
std::vector<float> ramp(size_t count)
{
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), 0.0f);
    return values;
}

struct LengthCase {
    const char *name;
    size_t count;
    float from;
    float to;
    // Fraction dropped: 1000 samples from 22050 Hz give 16000 * 1000 / 22050 = 725.6, so 725; 2
    // samples from 48000 Hz give 0.67, so none.
    size_t expected;
};

class ResampleLength : public testing::TestWithParam<LengthCase> {};

TEST_P(ResampleLength, GivesTheTruncatedLength)
{
    const LengthCase &c = GetParam();
    EXPECT_EQ(resample_audio(ramp(c.count), c.from, c.to).size(), c.expected);
}

// The last argument turns each case's name into the test's suffix; GoogleTest needs those names
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResampleLength,
    testing::Values(LengthCase{"EqualRatesEmpty", 0, 16000, 16000, 0}, LengthCase{"EqualRates", 7, 16000, 16000, 7},
                    LengthCase{"DownEmpty", 0, 48000, 16000, 0}, LengthCase{"UpEmpty", 0, 8000, 16000, 0},
                    LengthCase{"From48k", 16000, 48000, 16000, 5333},
                    LengthCase{"From44k1", 44100, 44100, 16000, 16000}, LengthCase{"From8k", 10, 8000, 16000, 20},
                    LengthCase{"TooShortForOneOutput", 2, 48000, 16000, 0},
                    LengthCase{"From22k05", 1000, 22050, 16000, 725}),
    [](const testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

TEST(ResampleAudio, EqualRatesCopyExactly)
{
    // The comparison is exact, and the smallest subnormal would not survive even slight rounding
    // or a flush to zero.
    const std::vector<float> input{0.25f, -1.0f, 3.5f, std::numeric_limits<float>::denorm_min()};
    EXPECT_EQ(resample_audio(input, 16000, 16000), input);
}

TEST(ResampleAudio, From48kAveragesFourInputsSharingBoxEnds)
{
    const auto output = resample_audio(ramp(16000), 48000, 16000);
    ASSERT_EQ(output.size(), 5333u);
    // Output i averages inputs 3i .. 3i + 3: (3i + 3i + 1 + 3i + 2 + 3i + 3) / 4 = 3i + 1.5.
    EXPECT_FLOAT_EQ(output[0], 1.5f);
    EXPECT_FLOAT_EQ(output[1], 4.5f);
    EXPECT_FLOAT_EQ(output[100], 301.5f);
    // The last output averages inputs 15 996 .. 15 999.
    EXPECT_FLOAT_EQ(output[5332], (15996.0f + 15997.0f + 15998.0f + 15999.0f) / 4.0f);
}

TEST(ResampleAudio, BoxEndIsCappedAtTheLastInput)
{
    // 5 samples at 32 kHz give 2 outputs: inputs 0..2 and 2..4.
    const auto output = resample_audio({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, 32000, 16000);
    // trunc(16000 * 5 / 32000) = 2. Input 2, the value 3, counts in both boxes: (1 + 2 + 3) / 3 =
    // 2 and (3 + 4 + 5) / 3 = 4.
    ASSERT_EQ(output.size(), 2u);
    EXPECT_FLOAT_EQ(output[0], 2.0f);
    EXPECT_FLOAT_EQ(output[1], 4.0f);
}

TEST(ResampleAudio, From8kInterpolatesMidpointsAndRepeatsTheLastInput)
{
    const std::vector<float> input{0.0f, 1.0f, -1.0f, 0.5f};
    const auto output = resample_audio(input, 8000, 16000);
    // Output i sits at input position i / 2. Output 5 is halfway between -1 and 0.5, giving -0.25;
    // output 7, at 3.5, has no right neighbour and repeats 0.5. All values are exact binary
    // fractions, so the test can compare without a tolerance.
    const std::vector<float> expected{0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -0.25f, 0.5f, 0.5f};
    EXPECT_EQ(output, expected);
}

TEST(ResampleAudio, SingleSampleUpsampledRepeatsIt)
{
    // One sample has no neighbour to interpolate towards, so all 48000 * 1 / 8000 = 6 outputs
    // repeat it.
    const auto output = resample_audio({0.75f}, 8000, 48000);
    EXPECT_EQ(output, std::vector<float>(6, 0.75f));
}

struct RateCase {
    const char *name;
    float from;
    float to;
};

class ResampleRefusedRate : public testing::TestWithParam<RateCase> {};

// A rate of 0, a negative one or a tiny positive one would ask for an output of gigabytes (or an
// empty one that hides the caller's fault): refused with an error that names the rates.
TEST_P(ResampleRefusedRate, RaisesInvalidArgument)
{
    const RateCase &c = GetParam();
    try {
        resample_audio(std::vector<float>(480, 0.1f), c.from, c.to);
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the test too.
        FAIL() << "accepted " << c.from << " -> " << c.to;
    } catch (const std::invalid_argument &error) {
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(std::string(error.what()).rfind("Invalid sample rate: from ", 0), 0u) << error.what();
    }
}

// NaN compares false with every bound, so it needs a case of its own: a check that only looks for
// rates below the minimum or above the maximum would let it through.
INSTANTIATE_TEST_SUITE_P(Rates, ResampleRefusedRate,
                         testing::Values(RateCase{"FromZero", 0, 16000}, RateCase{"FromNegative", -48000, 16000},
                                         RateCase{"FromTiny", 1e-6f, 16000}, RateCase{"FromOneHertz", 1, 16000},
                                         RateCase{"FromNaN", std::nanf(""), 16000},
                                         RateCase{"FromInfinite", std::numeric_limits<float>::infinity(), 16000},
                                         RateCase{"ToZero", 16000, 0}, RateCase{"ToHuge", 16000, 1e12f},
                                         RateCase{"BothZero", 0, 0}),
                         [](const testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

TEST(ResampleAudio, AcceptsTheLimitsThemselves)
{
    // Both bounds are inclusive: 16000 * 10 / 1000 = 160 samples at the lowest rate and 16000 *
    // 1000 / 1000000 = 16 at the highest.
    EXPECT_EQ(resample_audio(std::vector<float>(10, 1.0f), kMinimumResampleRate, 16000).size(), 160u);
    EXPECT_EQ(resample_audio(std::vector<float>(1000, 1.0f), kMaximumResampleRate, 16000).size(), 16u);
}

} // namespace
