/*
 * Turns interleaved device samples into mono fragments in three steps: downmix() refills mono_ for
 * each block, the resampler appends its output to converted_, and takeFragments() cuts whole
 * fragments off the front. What does not fill up waits for the next push(), in partialFrame_
 * before the resampler or in converted_ after it. finish() flushes the resampler and empties both,
 * so that nothing of the old stream reaches the next.
 */
#include "SampleConverter.h"

#include "../Microphone.h"

#include <stdexcept>

namespace ravlo {

SampleConverter::SampleConverter(int inputRate, int channels)
    : channels_(channels), resampler_(inputRate, Microphone::kSampleRate)
{
    if (channels <= 0)
        throw std::invalid_argument("a stream needs at least one channel");
}

std::vector<std::vector<float>> SampleConverter::push(std::span<const float> interleaved)
{
    downmix(interleaved);
    resampler_.process(mono_, converted_);
    return takeFragments();
}

std::vector<float> SampleConverter::finish()
{
    // The resampler's tail must be in converted_ before the cut; the pieces are then joined again
    // in time order.
    resampler_.finish(converted_);
    std::vector<std::vector<float>> fragments = takeFragments();
    std::vector<float> rest;
    for (const auto &fragment : fragments)
        rest.insert(rest.end(), fragment.begin(), fragment.end());
    rest.insert(rest.end(), converted_.begin(), converted_.end());
    converted_.clear();
    partialFrame_.clear();
    return rest;
}

void SampleConverter::downmix(std::span<const float> interleaved)
{
    mono_.clear();
    if (channels_ == 1) {
        mono_.assign(interleaved.begin(), interleaved.end());
        return;
    }
    const auto channels = static_cast<size_t>(channels_);
    const float scale = 1.0f / static_cast<float>(channels);
    // Complete the frame the previous block cut off.
    size_t offset = 0;
    if (!partialFrame_.empty()) {
        // For stereo with one sample held back, a block of five gives offset 1: that frame's mean
        // goes out first, and the other four samples make two frames.
        offset = std::min(channels - partialFrame_.size(), interleaved.size());
        partialFrame_.insert(partialFrame_.end(), interleaved.begin(), interleaved.begin() + offset);
        // Still short of a frame: mono_ stays empty and the samples wait.
        if (partialFrame_.size() < channels)
            return;
        float sum = 0;
        for (const float s : partialFrame_)
            sum += s;
        mono_.push_back(sum * scale);
        partialFrame_.clear();
    }
    const size_t frames = (interleaved.size() - offset) / channels;
    const float *in = interleaved.data() + offset;
    for (size_t f = 0; f < frames; ++f, in += channels) {
        float sum = 0;
        for (size_t c = 0; c < channels; ++c)
            sum += in[c];
        mono_.push_back(sum * scale);
    }
    partialFrame_.assign(interleaved.begin() + offset + frames * channels, interleaved.end());
}

std::vector<std::vector<float>> SampleConverter::takeFragments()
{
    std::vector<std::vector<float>> fragments;
    const auto size = static_cast<size_t>(Microphone::kFragmentSamples);
    size_t taken = 0;
    // With fragments of 1600, 3500 converted samples give two and leave 300 for the next call.
    while (converted_.size() - taken >= size) {
        const auto begin = converted_.begin() + static_cast<std::ptrdiff_t>(taken);
        fragments.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(size));
        taken += size;
    }
    converted_.erase(converted_.begin(), converted_.begin() + static_cast<std::ptrdiff_t>(taken));
    return fragments;
}

} // namespace ravlo
