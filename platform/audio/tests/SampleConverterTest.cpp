// The conversion of what a capture stream delivers into 16 kHz mono fragments.

#include "audio/linux/SampleConverter.h"
#include "audio/Microphone.h"
#include "audio/linux/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace ravlo {
namespace {

constexpr int kOut = Microphone::kSampleRate;

// `seconds` of a sine of `frequency` Hz at `rate`, the same in each of `channels` channels.
std::vector<float> interleavedSine(int rate, int channels, double frequency, double seconds, float amplitude = 0.5f)
{
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> samples(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * f / rate));
        for (int c = 0; c < channels; ++c)
            samples[f * channels + c] = value;
    }
    return samples;
}

// Feeds `input` in blocks of `block` samples (cut anywhere, even inside a frame) and joins
// the fragments.
std::vector<float> convertInBlocks(SampleConverter &converter, const std::vector<float> &input, std::size_t block)
{
    std::vector<float> joined;
    for (std::size_t at = 0; at < input.size(); at += block) {
        const std::size_t count = std::min(block, input.size() - at);
        for (const auto &fragment : converter.push(std::span<const float>(input).subspan(at, count))) {
            EXPECT_EQ(fragment.size(), std::size_t(Microphone::kFragmentSamples));
            joined.insert(joined.end(), fragment.begin(), fragment.end());
        }
    }
    return joined;
}

struct Format {
    int rate;
    int channels;
};

class ConversionOfFormat : public ::testing::TestWithParam<Format> {};

// A 440 Hz tone arrives as the same tone at 16 kHz, in time with the input, in whole
// fragments, however the input is cut.
TEST_P(ConversionOfFormat, KeepsAToneAndItsTiming)
{
    const Format format = GetParam();
    const std::vector<float> input = interleavedSine(format.rate, format.channels, 440, 1.0);
    SampleConverter converter(format.rate, format.channels);
    const std::vector<float> output = convertInBlocks(converter, input, 777);

    // One second in: ten fragments, less the few milliseconds the filter looks ahead.
    EXPECT_EQ(output.size(), 16000u - (format.rate == kOut ? 0 : 1600u));
    const std::vector<float> expected = interleavedSine(kOut, 1, 440, 1.0);
    double worst = 0;
    // Past the filter's ringing on the tone's abrupt start.
    for (std::size_t i = 320; i < output.size(); ++i)
        worst = std::max(worst, std::abs(double(output[i]) - expected[i]));
    EXPECT_LT(worst, 2e-3) << format.rate << " Hz, " << format.channels << " channels";
}

// A stream that ends gives its whole length: the fragments and the finish together hold one
// output sample per 1/16000 s of input, rounded up, the tone up to its last samples (where the
// filter meets the end of the input) and nothing after it.
TEST_P(ConversionOfFormat, FinishGivesTheRestUpToTheEndOfTheInput)
{
    const Format format = GetParam();
    constexpr double kSeconds = 0.8333;
    const std::vector<float> input = interleavedSine(format.rate, format.channels, 440, kSeconds);
    SampleConverter converter(format.rate, format.channels);
    std::vector<float> output = convertInBlocks(converter, input, 777);
    const std::vector<float> rest = converter.finish();
    EXPECT_LT(rest.size(), std::size_t(2 * Microphone::kFragmentSamples));
    output.insert(output.end(), rest.begin(), rest.end());

    const std::size_t frames = input.size() / std::size_t(format.channels);
    const std::size_t expectedSize = (frames * kOut + std::size_t(format.rate) - 1) / std::size_t(format.rate);
    ASSERT_EQ(output.size(), expectedSize) << format.rate << " Hz, " << format.channels << " channels";
    const std::vector<float> expected = interleavedSine(kOut, 1, 440, kSeconds + 0.01);
    // The filter reaches 16 periods of the lower rate either side: past the tone's abrupt
    // start and before its abrupt end, the output is the tone.
    const std::size_t edge = format.rate == kOut ? 0 : 320;
    double worst = 0;
    for (std::size_t i = edge; i + edge < output.size(); ++i)
        worst = std::max(worst, std::abs(double(output[i]) - expected[i]));
    EXPECT_LT(worst, 2e-3) << format.rate << " Hz, " << format.channels << " channels";
    // A finished converter starts afresh.
    EXPECT_TRUE(converter.finish().empty());
    EXPECT_EQ(convertInBlocks(converter, input, 777),
              convertInBlocks(*std::make_unique<SampleConverter>(format.rate, format.channels), input, 777));
}

INSTANTIATE_TEST_SUITE_P(DeviceFormats, ConversionOfFormat,
                         ::testing::Values(Format{48000, 2}, Format{48000, 1}, Format{44100, 2}, Format{44100, 1},
                                           Format{32000, 1}, Format{22050, 1}, Format{8000, 1}, Format{96000, 6},
                                           Format{16000, 2}, Format{16000, 1}, Format{44101, 1}),
                         [](const ::testing::TestParamInfo<Format> &info) {
                             return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.channels) + "ch";
                         });

TEST(SampleConverter, SixteenKilohertzMonoPassesUnchanged)
{
    std::vector<float> input(4000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    SampleConverter converter(kOut, 1);
    const std::vector<float> output = convertInBlocks(converter, input, 333);
    ASSERT_EQ(output.size(), 3200u); // two whole fragments; the rest waits for more
    EXPECT_EQ(output, std::vector<float>(input.begin(), input.begin() + 3200));
}

TEST(SampleConverter, DownmixesChannelsByTheirMean)
{
    // Left 0.5, right -0.1, in blocks that cut frames in half.
    std::vector<float> input;
    for (int f = 0; f < 1600; ++f) {
        input.push_back(0.5f);
        input.push_back(-0.1f);
    }
    SampleConverter converter(kOut, 2);
    const std::vector<float> output = convertInBlocks(converter, input, 101);
    ASSERT_EQ(output.size(), 1600u);
    for (const float sample : output)
        ASSERT_FLOAT_EQ(sample, 0.2f);
}

// The stream's blocks come in whatever size the server chooses: the output may not depend on it.
TEST(SampleConverter, OutputDoesNotDependOnHowTheInputIsCut)
{
    const std::vector<float> input = interleavedSine(44100, 2, 1234, 0.5);
    SampleConverter whole(44100, 2);
    SampleConverter pieces(44100, 2);
    const std::vector<float> a = convertInBlocks(whole, input, input.size());
    const std::vector<float> b = convertInBlocks(pieces, input, 3);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

// Above 8 kHz nothing may fold down into the speech band.
TEST(SampleConverter, FiltersWhatSixteenKilohertzCannotHold)
{
    for (const int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        SampleConverter converter(rate, 1);
        const std::vector<float> output = convertInBlocks(converter, interleavedSine(rate, 1, 12000, 1.0, 1.0f), 4800);
        ASSERT_GT(output.size(), 3200u);
        double energy = 0;
        for (std::size_t i = 1600; i < output.size(); ++i)
            energy += double(output[i]) * output[i];
        const double rms = std::sqrt(energy / double(output.size() - 1600));
        EXPECT_LT(rms, 1e-3); // a full-scale tone comes out more than 60 dB down
    }
}

TEST(SampleConverter, RefusesFormatsWithoutSamples)
{
    EXPECT_THROW(SampleConverter(0, 1), std::invalid_argument);
    EXPECT_THROW(SampleConverter(48000, 0), std::invalid_argument);
    EXPECT_THROW(Resampler(48000, -1), std::invalid_argument);
}

} // namespace
} // namespace ravlo
