#include "Frontend.h"

#include "FrameLayout.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace rv::audio {

namespace {

constexpr double kNyquist = double(kSampleRate) / 2.0;
// The HTK mel of 8000 Hz, 2595 * log10(1 + 8000 / 700).
constexpr double kTopMel = 2840.023046708319;
// Log-mel values more than 8 (80 dB) below the block's peak are raised to that floor.
constexpr float kDynamicRange = 8.0f;

// The 400-point periodic Hann window (denominator 400, so w[0] = 0 and the window is not
// symmetric about its middle sample), computed in double precision, centred in 512 zeros.
Array hann_window()
{
    std::vector<float> values(std::size_t(kFftLength), 0.0f);
    const std::int64_t offset = (kFftLength - kWindowLength) / 2;
    for (std::int64_t k = 0; k < kWindowLength; ++k) {
        const double w = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(k) / double(kWindowLength)));
        values[std::size_t(offset + k)] = float(w);
    }
    return Array(values);
}

// Triangular HTK-mel filters [257 bins, 80 bands], computed in 64-bit floats and rounded to
// 32-bit floats once. Band b rises from corner b to corner b + 1 and falls to corner b + 2;
// the 82 corners are equally spaced in mel from 0 Hz to 8000 Hz.
Array mel_filterbank()
{
    const Array bin_hz = linspace(0.0, kNyquist, kBins, float64);
    const Array mel = linspace(0.0, kTopMel, kBands + 2, float64);
    const Array corner_hz =
        Array(700.0, float64) * (power(Array(10.0, float64), mel / Array(2595.0, float64)) - Array(1.0, float64));
    const Array spacing = slice(corner_hz, {1}, {kBands + 2}) - slice(corner_hz, {0}, {kBands + 1});
    // slopes[k][j] = corner_hz[j] - bin_hz[k]
    const Array slopes = expand_dims(corner_hz, 0) - expand_dims(bin_hz, 1);
    const Array down = negative(slice(slopes, {0, 0}, {kBins, kBands})) / slice(spacing, {0}, {kBands});
    const Array up = slice(slopes, {0, 2}, {kBins, kBands + 2}) / slice(spacing, {1}, {kBands + 1});
    const Array weights = maximum(Array(0.0, float64), minimum(down, up));
    return astype(weights, float32);
}

// The samples with zeros appended to `length`, as a float32 array.
Array extended_samples(std::span<const float> samples, std::int64_t length)
{
    std::vector<float> values(samples.begin(), samples.end());
    values.resize(std::size_t(length), 0.0f);
    return Array(values);
}

// Reflection padding by `pad` on each side, without repeating the edge samples:
// x[pad], ..., x[1], x[0], ..., x[n-1], x[n-2], ..., x[n-1-pad].
Array reflect_pad(const Array &x, std::int64_t pad)
{
    const std::int64_t n = x.shape(0);
    auto left = std::vector<std::int32_t>(std::size_t(pad));
    auto right = std::vector<std::int32_t>(std::size_t(pad));
    for (std::int64_t i = 0; i < pad; ++i) {
        left[std::size_t(i)] = std::int32_t(pad - i);
        right[std::size_t(i)] = std::int32_t(n - 2 - i);
    }
    return concatenate({take(x, Array(left), 0), x, take(x, Array(right), 0)}, 0);
}

// First-order deltas over +-1 frame with the edge frames repeated: (y[t+1] - y[t-1]) / 2.
Array deltas(const Array &y)
{
    const std::int64_t frames = y.shape(0);
    const Array extended =
        concatenate({slice(y, {0, 0}, {1, kBands}), y, slice(y, {frames - 1, 0}, {frames, kBands})}, 0);
    return (slice(extended, {2, 0}, {frames + 2, kBands}) - slice(extended, {0, 0}, {frames, kBands})) / Array(2.0f);
}

} // namespace

Frontend::Frontend(Array window, Array mel_filters) : window_(std::move(window)), mel_filters_(std::move(mel_filters))
{}

Result<Frontend> Frontend::create()
{
    try {
        Array window = hann_window();
        Array filters = mel_filterbank();
        eval({window, filters});
        return Frontend(std::move(window), std::move(filters));
    } catch (const ArrayError &error) {
        return Error{error.what()};
    }
}

Result<std::optional<Array>> Frontend::features(std::span<const float> samples) const
{
    const std::optional<FrameLayout> layout = frame_layout(samples.size());
    if (!layout) {
        return std::optional<Array>();
    }
    if (layout->whole_frames < layout->frames) {
        return Error{"too few samples for a feature row: " + std::to_string(samples.size()) + " samples give " +
                     std::to_string(layout->whole_frames) + " of the 2 frames of a row"};
    }
    try {
        const Array padded = reflect_pad(extended_samples(samples, layout->extended_length), layout->pad);
        // Only the frames kept are cut out of the padded block; the others would be dropped
        // after the FFT anyway.
        const Array frames = as_strided(padded, {layout->frames, kFftLength}, {kHop, 1});
        const Array spectrum = rfft(frames * window_, int(kFftLength), -1);
        const Array power_spectrum = power(abs(spectrum), Array(2.0f));
        const Array energies = matmul(power_spectrum, mel_filters_);
        Array logs = log10(maximum(energies, Array(1e-10f)));
        logs = maximum(logs, max(logs) - Array(kDynamicRange));
        const Array y = logs / Array(4.0f) + Array(1.0f);
        return std::optional<Array>(reshape(concatenate({y, deltas(y)}, 1), {-1, kRowWidth}));
    } catch (const ArrayError &error) {
        return Error{error.what()};
    }
}

} // namespace rv::audio
