#include "Frontend.h"

#include "FrameLayout.h"

#include "memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rv::audio {
namespace {

// Features of the reference file may differ from ours by the rounding of 32-bit arithmetic
// (FFT, matrix product, logarithm) against the 64-bit reference: at most this much, in the
// scaled log-mel and delta values (which lie between -1.5 and about 2).
constexpr float kTolerance = 1e-4f;

// One case of tools/rv-reference/frontend_reference.py: inputs and the rows expected of them.
struct ReferenceCase {
    std::string name;
    std::vector<float> samples;
    std::int64_t rows = 0;
    std::vector<float> features; // rows * 320
};

template <typename T> T read_value(const std::string &bytes, std::size_t &at)
{
    if (at + sizeof(T) > bytes.size()) {
        throw std::runtime_error("the reference file is cut short");
    }
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

// The file's layout is described in the script: "RVFE", u32 version, u32 case count; per case
// a 16-byte name, u32 n, u32 R, i16[n] samples (value / 32768), f32[R * 320] rows.
std::vector<ReferenceCase> read_reference()
{
    std::ifstream file(RV_FRONTEND_REFERENCE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 4, "RVFE") != 0) {
        throw std::runtime_error("not a reference file: " RV_FRONTEND_REFERENCE);
    }
    std::size_t at = 4;
    if (read_value<std::uint32_t>(bytes, at) != 1) {
        throw std::runtime_error("unknown reference file version");
    }
    std::vector<ReferenceCase> cases(read_value<std::uint32_t>(bytes, at));
    for (ReferenceCase &c : cases) {
        c.name = std::string(bytes.data() + at, strnlen(bytes.data() + at, 16));
        at += 16;
        c.samples.resize(read_value<std::uint32_t>(bytes, at));
        c.rows = read_value<std::uint32_t>(bytes, at);
        for (float &sample : c.samples) {
            sample = float(read_value<std::int16_t>(bytes, at)) / 32768.0f;
        }
        c.features.resize(std::size_t(c.rows * kRowWidth));
        for (float &value : c.features) {
            value = read_value<float>(bytes, at);
        }
    }
    if (at != bytes.size()) {
        throw std::runtime_error("the reference file has bytes after its last case");
    }
    return cases;
}

// Uniform noise in [-amplitude, amplitude] from a fixed linear congruential sequence.
std::vector<float> noise(std::size_t count, float amplitude, std::uint32_t seed = 1)
{
    std::vector<float> samples(count);
    std::uint32_t state = seed;
    for (float &sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = amplitude * (float(state >> 8) / float(1u << 23) - 1.0f);
    }
    return samples;
}

class FrontendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto created = Frontend::create();
        ASSERT_TRUE(created.ok()) << created.error();
        frontend_ = new Frontend(std::move(created.value()));
    }
    static void TearDownTestSuite()
    {
        delete frontend_;
        frontend_ = nullptr;
    }

    // The rows of `samples` as a host vector; fails the test when there are none.
    static std::vector<float> rows_of(const std::vector<float> &samples)
    {
        auto result = frontend_->features(samples);
        EXPECT_TRUE(result.ok()) << result.error();
        if (!result.ok() || !result.value()) {
            ADD_FAILURE() << "no rows for " << samples.size() << " samples";
            return {};
        }
        return result.value()->to_vector<float>();
    }

    static Frontend *frontend_;
};

Frontend *FrontendTest::frontend_ = nullptr;

TEST_F(FrontendTest, MatchesTheReferenceRows)
{
    const std::vector<ReferenceCase> cases = read_reference();
    ASSERT_FALSE(cases.empty());
    for (const ReferenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto result = frontend_->features(c.samples);
        ASSERT_TRUE(result.ok()) << result.error();
        ASSERT_TRUE(result.value().has_value());
        const Array &features = *result.value();
        ASSERT_EQ(features.dtype(), float32);
        ASSERT_EQ(features.shape(), (Shape{c.rows, kRowWidth}));
        const std::vector<float> ours = features.to_vector<float>();
        float worst = 0.0f;
        std::size_t worst_at = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            if (const float difference = std::fabs(ours[i] - c.features[i]); difference > worst) {
                worst = difference;
                worst_at = i;
            }
        }
        EXPECT_LE(worst, kTolerance) << "row " << worst_at / kRowWidth << ", position " << worst_at % kRowWidth << ": "
                                     << ours[worst_at] << " against " << c.features[worst_at];
    }
}

TEST_F(FrontendTest, WindowIsAPeriodicHannCentredInTheFrame)
{
    const Array &window = frontend_->window();
    ASSERT_EQ(window.dtype(), float32);
    ASSERT_EQ(window.shape(), (Shape{512}));
    const std::vector<float> w = window.to_vector<float>();
    for (int i = 0; i < 56; ++i) {
        EXPECT_EQ(w[std::size_t(i)], 0.0f) << i;
        EXPECT_EQ(w[std::size_t(456 + i)], 0.0f) << 456 + i;
    }
    // w[0] = 0 at position 56, the peak 1 at k = 200, 0.5 at k = 100 and 300.
    EXPECT_EQ(w[56], 0.0f);
    EXPECT_EQ(w[256], 1.0f);
    EXPECT_EQ(w[156], 0.5f);
    EXPECT_EQ(w[356], 0.5f);
    // Periodic (denominator 400): w[k] = w[400 - k], so the last sample w[399] equals w[1] and
    // is not zero, and the window sums to 200.
    for (int k = 1; k < 200; ++k) {
        EXPECT_EQ(w[std::size_t(56 + k)], w[std::size_t(56 + 400 - k)]) << k;
    }
    EXPECT_GT(w[455], 0.0f);
    double sum = 0.0;
    for (const float value : w) {
        sum += value;
    }
    EXPECT_NEAR(sum, 200.0, 1e-4);
}

TEST_F(FrontendTest, MelFiltersAreTrianglesThatPeakAtOne)
{
    const Array &filters = frontend_->mel_filters();
    ASSERT_EQ(filters.dtype(), float32);
    ASSERT_EQ(filters.shape(), (Shape{kBins, kBands}));
    const std::vector<float> weights = filters.to_vector<float>();
    const auto at = [&](std::int64_t bin, std::int64_t band) { return weights[std::size_t(bin * kBands + band)]; };
    for (std::int64_t band = 0; band < kBands; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(at(0, band), 0.0f); // 0 Hz is the lower edge of the first band
        // Non-zero on one run of bins, rising to a single peak and falling after it.
        std::int64_t first = -1, last = -1, peak = 0;
        for (std::int64_t bin = 0; bin < kBins; ++bin) {
            const float w = at(bin, band);
            EXPECT_GE(w, 0.0f);
            EXPECT_LE(w, 1.0f);
            if (w > 0.0f) {
                first = first < 0 ? bin : first;
                last = bin;
            }
            peak = w > at(peak, band) ? bin : peak;
        }
        ASSERT_GE(first, 0) << "a band without weights";
        for (std::int64_t bin = first; bin <= last; ++bin) {
            EXPECT_GT(at(bin, band), 0.0f) << bin;
            if (bin < peak) {
                EXPECT_LT(at(bin, band), at(bin + 1, band)) << bin;
            } else if (bin < last) {
                EXPECT_GT(at(bin, band), at(bin + 1, band)) << bin;
            }
        }
    }
    // Neighbouring triangles share their corners, so between the first and the last band's
    // centres (22.1 Hz and 7733.5 Hz: bins 1 to 247) the weights of every bin add up to 1; no area
    // normalisation scales them. Bin 1 (31.25 Hz) lies on the falling edge of band 0 and the
    // rising edge of band 1 (values of the reference script).
    for (std::int64_t bin = 1; bin <= 247; ++bin) {
        float sum = 0.0f;
        for (std::int64_t band = 0; band < kBands; ++band) {
            sum += at(bin, band);
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << bin;
    }
    EXPECT_NEAR(at(1, 0), 0.5998988f, 1e-6f);
    EXPECT_NEAR(at(1, 1), 0.4001012f, 1e-6f);
    EXPECT_NEAR(at(255, 79), 0.1172610f, 1e-6f);
}

struct CountCase {
    std::size_t samples;
    enum { Nothing, Failure, Rows } outcome;
    std::int64_t rows;
};

TEST_F(FrontendTest, SampleCountsGiveRowsNothingOrAFailure)
{
    const CountCase cases[] = {
        {0, CountCase::Nothing, 0},   {159, CountCase::Nothing, 0}, {160, CountCase::Failure, 0},
        {224, CountCase::Failure, 0}, {225, CountCase::Rows, 1},    {319, CountCase::Rows, 1},
        {320, CountCase::Rows, 1},    {480, CountCase::Rows, 2},    {800, CountCase::Rows, 3},
        {1280, CountCase::Rows, 4},   {16000, CountCase::Rows, 50},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.samples);
        const std::vector<float> samples = noise(c.samples, 0.5f);
        auto result = frontend_->features(samples);
        switch (c.outcome) {
        case CountCase::Nothing:
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_FALSE(result.value().has_value());
            break;
        case CountCase::Failure:
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), "too few samples for a feature row: " + std::to_string(c.samples) +
                                          " samples give " + (c.samples == 160 ? "0" : "1") +
                                          " of the 2 frames of a row");
            break;
        case CountCase::Rows:
            ASSERT_TRUE(result.ok()) << result.error();
            ASSERT_TRUE(result.value().has_value());
            EXPECT_EQ(result.value()->shape(), (Shape{c.rows, kRowWidth}));
            for (const float value : result.value()->to_vector<float>()) {
                ASSERT_TRUE(std::isfinite(value));
            }
            break;
        }
    }
}

TEST_F(FrontendTest, SilenceGivesTheLogFloorAndNoDeltas)
{
    const std::vector<float> rows = rows_of(std::vector<float>(1280, 0.0f));
    ASSERT_EQ(rows.size(), std::size_t(4 * kRowWidth));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool delta = (i % std::size_t(2 * kBands)) >= std::size_t(kBands);
        // log10(1e-10) = -10, scaled: -10 / 4 + 1.
        ASSERT_EQ(rows[i], delta ? 0.0f : -1.5f) << i;
    }
}

TEST_F(FrontendTest, TheAppendedZeroIsAnExplicitTrailingZero)
{
    // 480 and 800 samples (160 times an odd number) are extended by one zero before padding:
    // the same rows as for the samples with a zero of their own at the end.
    for (const std::size_t count : {480u, 800u}) {
        SCOPED_TRACE(count);
        std::vector<float> samples = noise(count, 0.4f, 7);
        const std::vector<float> rows = rows_of(samples);
        samples.push_back(0.0f);
        EXPECT_EQ(rows, rows_of(samples));
    }
}

TEST_F(FrontendTest, CallsKeepNoState)
{
    const std::vector<float> samples = noise(1280, 0.3f, 3);
    const std::vector<float> first = rows_of(samples);
    rows_of(noise(3200, 0.9f, 5));
    EXPECT_EQ(rows_of(samples), first);
}

TEST_F(FrontendTest, TheFloorFollowsTheLoudestValueOfTheBlock)
{
    // Silence alone sits at the absolute floor; after it, in the same block, loud noise raises
    // the floor of the silent frames to 8 below the block's peak (2 below after scaling).
    std::vector<float> samples(1280, 0.0f);
    const std::vector<float> loud = noise(1280, 0.8f, 11);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const std::vector<float> rows = rows_of(samples);
    ASSERT_EQ(rows.size(), std::size_t(8 * kRowWidth));
    float peak = -2.0f;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if ((i % std::size_t(2 * kBands)) < std::size_t(kBands)) {
            peak = std::max(peak, rows[i]);
        }
    }
    // Frame 0 sees only silence (samples -256 ... 255 of the centred analysis).
    for (std::size_t band = 0; band < std::size_t(kBands); ++band) {
        EXPECT_EQ(rows[band], rows[0]) << band;
    }
    EXPECT_GT(rows[0], -1.5f);
    EXPECT_NEAR(rows[0], peak - 2.0f, 1e-6f);
}

TEST_F(FrontendTest, ArrayFailuresAreReturnedWithTheirMessage)
{
    const std::vector<float> samples = noise(16000, 0.5f);
    const std::size_t limit = set_memory_limit(get_active_memory() + 1024);
    clear_cache();
    const auto created = Frontend::create();
    const auto rows = frontend_->features(samples);
    set_memory_limit(limit);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().rfind("[rv::malloc]", 0), 0u) << created.error();
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().rfind("[rv::malloc]", 0), 0u) << rows.error();
}

} // namespace
} // namespace rv::audio
