#pragma once

// Measures of a sine tone in recorded samples, for the tests that play one into a sound server
// and read it back. A player that falls behind on a busy machine leaves stretches of silence in
// the sink, and the resamplers ring at their edges; these measures look only at the blocks that
// lie wholly inside what the player delivered, so such gaps neither spoil nor pass a test.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace ravlo::testing {

// The energy of `samples` at `frequency` (Goertzel) and their whole energy. For a pure tone
// with a whole number of periods in the samples the two are equal.
struct ToneEnergy {
    double atFrequency = 0;
    double total = 0;

    ToneEnergy &operator+=(const ToneEnergy &other)
    {
        atFrequency += other.atFrequency;
        total += other.total;
        return *this;
    }
    // The tone's share of the energy, 0 for silence.
    double share() const { return total > 0 ? atFrequency / total : 0; }
};

inline ToneEnergy toneEnergy(std::span<const float> samples, double frequency, double rate)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    ToneEnergy energy;
    for (const float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy.total += double(x) * x;
    }
    if (!samples.empty())
        energy.atFrequency = 2 * (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(samples.size());
    return energy;
}

inline double rootMeanSquare(std::span<const float> samples)
{
    double sum = 0;
    for (const float x : samples)
        sum += double(x) * x;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The blocks of `block` samples that lie wholly inside the tone: the block and both its
// neighbours have at least `minimumRms`. A block that a gap cuts, or that the ringing at a
// gap's edge reaches, is not among them.
inline std::vector<std::span<const float>> blocksInsideTheTone(std::span<const float> samples, std::size_t block,
                                                               double minimumRms)
{
    const std::size_t count = samples.size() / block;
    std::vector<bool> sounding(count);
    for (std::size_t i = 0; i < count; ++i)
        sounding[i] = rootMeanSquare(samples.subspan(i * block, block)) >= minimumRms;
    std::vector<std::span<const float>> inside;
    for (std::size_t i = 1; i + 1 < count; ++i)
        if (sounding[i - 1] && sounding[i] && sounding[i + 1])
            inside.push_back(samples.subspan(i * block, block));
    return inside;
}

} // namespace ravlo::testing
