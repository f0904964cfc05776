#pragma once

#include "Resampler.h"

#include <span>
#include <vector>

namespace ravlo {

// Turns what a capture stream delivers (interleaved 32-bit float frames at the device's rate
// and channel count) into the microphone's fragments: 16 kHz mono float, exactly
// Microphone::kFragmentSamples samples each. Channels are down-mixed by their mean, then
// resampled (Resampler). Blocks may be of any size, even cut inside a frame; the state is kept
// between them. Used on the stream's thread only; not synchronised.
class SampleConverter {
public:
    // `inputRate` in Hz and `channels` per frame, both greater than 0.
    SampleConverter(int inputRate, int channels);

    // Takes a block of interleaved samples; returns the fragments completed by it, oldest first.
    std::vector<std::vector<float>> push(std::span<const float> interleaved);

    // Ends the stream: returns the converted samples that no fragment has carried, fewer than
    // Microphone::kFragmentSamples, up to the end of the last whole frame pushed. A frame the
    // last block cut off is dropped. Further blocks start a new stream.
    std::vector<float> finish();

    int inputRate() const { return resampler_.inputRate(); }
    int channels() const { return channels_; }

private:
    void downmix(std::span<const float> interleaved);
    std::vector<std::vector<float>> takeFragments();

    int channels_;
    Resampler resampler_;
    std::vector<float> partialFrame_; // samples of a frame the last block cut off
    std::vector<float> mono_;         // scratch: the block down-mixed
    std::vector<float> converted_;    // 16 kHz samples not yet in a fragment
};

} // namespace ravlo
