/*
 * Converts a block of samples between two rates, averaging input windows when the rate falls and
 * interpolating linearly when it rises. No state is carried between calls, so a fractional output
 * sample at the end of a block is dropped.
 */
#include "resample_audio.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// A float converted to an unsigned count by dropping its fraction: a negative value (or NaN)
// gives 0, a value past the largest count gives the largest count.
size_t trunc_to_count(float value)
{
    if (!(value > 0.0f))
        return 0;
    // The largest count rounds up to a power of two as a float, hence >=: converting that value
    // itself would be out of range.
    if (value >= static_cast<float>(std::numeric_limits<size_t>::max()))
        return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(value);
}

bool rate_is_valid(float rate)
{
    return std::isfinite(rate) && rate >= kMinimumResampleRate && rate <= kMaximumResampleRate;
}

} // namespace

std::vector<float> resample_audio(const std::vector<float> &input, float from_rate, float to_rate)
{
    if (!rate_is_valid(from_rate) || !rate_is_valid(to_rate))
        throw std::invalid_argument("Invalid sample rate: from " + std::to_string(from_rate) + " Hz to " +
                                    std::to_string(to_rate) + " Hz; each rate must lie between " +
                                    std::to_string(kMinimumResampleRate) + " and " +
                                    std::to_string(kMaximumResampleRate) + " Hz");
    // Tested after validation, so two equal but invalid rates still throw.
    if (from_rate == to_rate)
        return input;

    const size_t count = input.size();
    // 441 samples from 44100 to 16000 Hz give 160. Empty input gives 0 and returns below, so count
    // - 1 can't wrap later.
    const size_t n = trunc_to_count((to_rate * static_cast<float>(count)) / from_rate);
    std::vector<float> output(n);
    if (n == 0)
        return output;

    const float ratio = from_rate / to_rate;
    if (from_rate > to_rate) {
        for (size_t i = 0; i < n; ++i) {
            const size_t s = trunc_to_count(ratio * static_cast<float>(i));
            // Both ends are inclusive, so neighbouring windows share a sample: at ratio 3, output
            // 0 averages inputs 0 to 3 and output 1 averages 3 to 6, cut to 3 to 5 if count is 6.
            size_t e = trunc_to_count(ratio * static_cast<float>(i + 1));
            if (e >= count)
                e = count - 1;
            // Float rounding can put s past the last sample; without this test the divisor could
            // be zero.
            if (e < s) {
                output[i] = 0.0f;
                continue;
            }
            float sum = 0.0f;
            for (size_t k = s; k <= e; ++k)
                sum += input[k];
            output[i] = sum / static_cast<float>(e - s + 1);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const float p = ratio * static_cast<float>(i);
            const size_t k = trunc_to_count(p);
            // From 8000 to 16000 Hz, output 3 sits at 1.5, halfway between inputs 1 and 2.
            // Positions at or beyond the last input repeat it.
            if (k + 1 < count)
                output[i] = std::fma(p - static_cast<float>(k), input[k + 1] - input[k], input[k]);
            else
                output[i] = input[count - 1];
        }
    }
    return output;
}
