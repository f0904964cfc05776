#pragma once

// Decoding of per-frame scores into positioned tokens and text.
//
// Audio is mono 32-bit float at 16 000 Hz; a frame is one output step of the acoustic model,
// 80 ms = 1280 samples. The acoustic side (front end and model) is reached only through
// FrameScorer, so everything here can be driven by scripted frames.
//
// A Decoder holds references to its scorer and tokenizer (both must outlive it) and is not
// changed after construction; its callers serialise its use. It is neither copied nor moved, so
// an owner that holds it next to the scorer and tokenizer it refers to stays at one address
// (sessions refer to it too).

#include "Result.h"
#include "Tokenizer.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

inline constexpr std::size_t frame_samples = 1280;

// The six natural-log probabilities of one frame: blank, ",", ".", "?", any upper-case word
// start, any lower-case word start.
using Scores = std::array<float, 6>;

struct Frame {
    Scores scores{};
    // The vocabulary id with the highest model output in the frame.
    std::uint32_t id = 0;
};

struct Token {
    // The frame where the token starts, numbered as the caller of tokens() chose.
    std::uint64_t frame = 0;
    Scores scores{};
    std::int32_t id = 0;
};

// The acoustic model seen by the decoder: one pass of the front end and the model over the given
// samples. Too few samples for any frame give an empty list, not a failure.
class FrameScorer {
public:
    virtual ~FrameScorer() = default;
    virtual rv::Result<std::vector<Frame>> frames(std::span<const float> samples) const = 0;
    // Releases cached computation buffers after a whole-buffer decode.
    virtual rv::Result<std::monostate> clear_cache() const = 0;
};

// The decoder's tuning, fixed when the engine is loaded.
struct DecodeSettings {
    // Whether long audio is decoded in overlapping windows; lengths in samples, multiples of 1280.
    bool windowing = true;
    std::uint64_t window_samples = 160000;
    std::uint64_t overlap_samples = 32000;
    // Vocabulary ids of "," and ".".
    std::int32_t comma = 0;
    std::int32_t period = 0;
    // A comma whose "." score minus its "," score exceeds this becomes a full stop.
    float stop_margin = -3.5f;
};

// CTC collapse: frame j gives a token numbered first_frame + j when its id is not the blank (0)
// and differs from the previous frame's id.
std::vector<Token> tokens(const std::vector<Frame> &frames, std::uint64_t first_frame);
// The same collapse on bare ids.
std::vector<std::uint32_t> ctc_collapse(const std::vector<std::uint32_t> &ids);
// The samples up to the end of the last 20 ms chunk louder than 2 % of the loudest one.
std::span<const float> trim_trailing_silence(std::span<const float> samples);
// A 32-bit sum with a fixed order of additions (eight running sums, halves above 128 values).
float pairwise_sum(std::span<const float> values);

class Decoder {
public:
    Decoder(const FrameScorer &scorer, const tokenizer::Tokenizer &tokenizer, DecodeSettings settings)
        : scorer_(scorer), tokenizer_(tokenizer), settings_(settings)
    {}

    const tokenizer::Tokenizer &tokenizer() const { return tokenizer_; }
    const DecodeSettings &settings() const { return settings_; }

    // One pass over all the samples.
    rv::Result<std::vector<Frame>> frames(std::span<const float> samples) const;
    // Like frames(), but audio longer than a window is decoded in overlapping windows when
    // windowing is on, and the middle stretches of the windows are joined.
    rv::Result<std::vector<Frame>> windowed(std::span<const float> samples) const;
    // The text of the tokens, with commas promoted to full stops and the capital after them.
    std::string render_tokens(const std::vector<Token> &tokens) const;
    std::string render(const std::vector<Frame> &frames) const;
    // The text and frames of a whole buffer (trailing silence trimmed, windowed).
    rv::Result<std::pair<std::string, std::vector<Frame>>> transcribe_frames(std::span<const float> samples) const;
    rv::Result<std::string> transcribe(std::span<const float> samples) const;
    // One decode of a second of faint tone, to prepare the computation before the first use.
    rv::Result<std::monostate> warm_up() const;

private:
    const FrameScorer &scorer_;
    const tokenizer::Tokenizer &tokenizer_;
    DecodeSettings settings_;
};

} // namespace engine
