#pragma once

// The loaded recognizer: the acoustic model, its tokenizer, the log-mel front end, the
// punctuation ids and word-start masks of the frame scoring, and the decoding tuning read from
// the environment at load.
//
// An Engine is built once on the heap by load() and not changed afterwards. It owns the Decoder
// that scores through it, and the Decoder (and every session) refers to it, so it is neither
// copied nor moved: keep it in the unique_ptr load() returns. Its callers serialise its use.

#include "Decoding.h"
#include "Frontend.h"
#include "Model.h"
#include "Result.h"
#include "Tokenizer.h"
#include "array.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

// The windowing chosen by a value of RAVLO_WINDOW ("window seconds,overlap seconds"; nullptr:
// not set, which means "10,2"). A value that does not parse, or whose window is not longer than
// twice its overlap, turns windowing off. Lengths are rounded to whole 1280-sample frames.
struct Windowing {
    bool on = false;
    std::uint64_t window_samples = 0;
    std::uint64_t overlap_samples = 0;
};
Windowing windowing_from(const char *value);
// The comma-to-full-stop margin chosen by a value of RAVLO_STOP_MARGIN (nullptr: not set); a
// value that is not exactly a number gives -3.5.
float stop_margin_from(const char *value);

// The array layer's limits for a machine of `memory_bytes` of physical memory (16 GiB when
// unknown), in bytes.
struct MemoryLimits {
    std::size_t cache = 0;
    std::size_t memory = 0;
};
MemoryLimits memory_limits_for(std::optional<std::uint64_t> memory_bytes);

// Per vocabulary id: 0 where the token text is the word marker followed by an upper-case (first)
// or lower-case (second) letter, minus infinity elsewhere.
std::pair<std::vector<float>, std::vector<float>> word_start_masks(const tokenizer::Tokenizer &tokenizer);

class Engine final : public FrameScorer {
public:
    // Loads model_dir/"tokenizer.json" and model_dir/"model.safetensors" after setting the array
    // layer's limits (which stay set even when a later step fails). Fails with the failing
    // step's message, or "the vocabulary has no \",\"" (likewise "." and "?").
    static rv::Result<std::unique_ptr<Engine>> load(const std::string &model_dir);

    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    const Decoder &decoder() const { return decoder_; }
    const tokenizer::Tokenizer &tokenizer() const { return tokenizer_; }
    const model::Model &model() const { return model_; }
    std::int32_t question() const { return question_; }

    // One pass of the front end and the model over `samples`: per frame the six log
    // probabilities of Scores and the argmax id. Fewer than 160 samples give no frames.
    rv::Result<std::vector<Frame>> frames(std::span<const float> samples) const override;

    // How long each stage of frame scoring takes on `samples`, in milliseconds of a monotonic
    // clock: the front end, the model's forward pass, and the scores (argmax, log-softmax and
    // the punctuation and word-start columns); all 0 when the front end gives no features. A
    // diagnostic: nothing in the application calls it.
    struct Stages {
        double frontend_ms = 0;
        double model_ms = 0;
        double scoring_ms = 0;
    };
    rv::Result<Stages> stages(std::span<const float> samples) const;
    rv::Result<std::monostate> clear_cache() const override;

private:
    // The frames of the model's logits [T, V].
    std::vector<Frame> score(const rv::Array &logits) const;

    Engine(model::Model model, tokenizer::Tokenizer tokenizer, rv::audio::Frontend frontend, rv::Array ids,
           rv::Array upper_starts, rv::Array lower_starts, std::int32_t question, DecodeSettings settings);

    model::Model model_;
    tokenizer::Tokenizer tokenizer_;
    rv::audio::Frontend frontend_;
    rv::Array ids_;          // int32 [4]: blank, ",", ".", "?"
    rv::Array upper_starts_; // float32 [V]
    rv::Array lower_starts_; // float32 [V]
    std::int32_t question_;
    Decoder decoder_;
};

} // namespace engine
