#pragma once

// Test doubles for the decoder: a scorer whose frames are written into the audio itself and a
// small vocabulary.

#include "Decoding.h"

#include <cstddef>
#include <string>
#include <vector>

namespace engine::scripted {

// Frame t of a decode is the id written as the value of the first sample of its 1280 (so audio
// built by audio_of() decodes back to its ids wherever a window starts on a frame boundary).
// Trailing samples short of a whole frame give no frame. Records every call; the call numbered
// fail_call (0-based) fails with "scoring failed".
class ScriptedScorer : public FrameScorer {
public:
    struct Call {
        std::size_t frames;
        float first;
    };

    rv::Result<std::vector<Frame>> frames(std::span<const float> samples) const override
    {
        calls.push_back(Call{samples.size() / frame_samples, samples.empty() ? -1.0f : samples[0]});
        if (calls.size() - 1 == fail_call)
            return rv::Error{"scoring failed"};
        std::vector<Frame> result;
        for (std::size_t t = 0; t + 1 <= samples.size() / frame_samples; ++t)
            result.push_back(Frame{{}, static_cast<std::uint32_t>(samples[t * frame_samples])});
        return result;
    }

    rv::Result<std::monostate> clear_cache() const override
    {
        ++clears;
        if (fail_clear)
            return rv::Error{"cache clear failed"};
        return std::monostate{};
    }

    mutable std::vector<Call> calls;
    mutable int clears = 0;
    std::size_t fail_call = static_cast<std::size_t>(-1);
    bool fail_clear = false;
};

// Audio whose frame t carries ids[t] in every one of its samples.
inline std::vector<float> audio_of(const std::vector<std::uint32_t> &ids)
{
    std::vector<float> samples;
    for (const std::uint32_t id : ids)
        samples.insert(samples.end(), frame_samples, static_cast<float>(id));
    return samples;
}

#define RV_WM "\u2581"

// id: 0 blank, 1 ",", 2 ".", 3 "?", 4 "▁hello", 5 "▁world", 6 "s", 7 "▁Again", 8 "!", 9 "▁to",
// 10 "day".
inline tokenizer::Tokenizer small_vocabulary()
{
    auto result =
        tokenizer::Tokenizer::parse(R"({"model":{"vocab":{"<blk>":0,",":1,".":2,"?":3,")" RV_WM R"(hello":4,")" RV_WM
                                    R"(world":5,"s":6,")" RV_WM R"(Again":7,"!":8,")" RV_WM R"(to":9,"day":10}},)"
                                    R"("added_tokens":[{"id":0,"content":"<blk>","special":true}]})");
    return std::move(result).value();
}

inline DecodeSettings small_settings()
{
    DecodeSettings settings;
    settings.comma = 1;
    settings.period = 2;
    return settings;
}

} // namespace engine::scripted
