#pragma once

// Synthetic clips for the capture and dictation tests, 16 kHz mono.

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace ravlo::testing {

inline std::vector<float> constant(std::size_t count, float value)
{
    return std::vector<float>(count, value);
}

inline std::vector<float> silence(std::size_t count)
{
    return constant(count, 0.0f);
}

// A 200 Hz sine (two periods per detector frame): loud with few zero crossings, which the
// voice-activity detector takes for speech.
inline std::vector<float> voiced(std::size_t count, float amplitude = 0.3f)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 200 * double(i) / 16000));
    return samples;
}

inline std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace ravlo::testing
