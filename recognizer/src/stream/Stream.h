#pragma once

// A streaming recognition session: audio arrives in pieces while the user speaks; each update
// re-decodes a bounded window of recent audio, lines the fresh tokens up behind the committed
// ones and commits the leading tokens that have proven stable. The committed text only grows;
// the tentative text follows it and may still change.
//
// Units: 16 kHz mono 32-bit float samples; frames of 1280 samples (80 ms). Token frame numbers
// are absolute within the session.
//
// A session holds a non-owning reference to its decoder, which must outlive it. One thread at a
// time uses a session.

#include "Decoding.h"
#include "Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stream {

// The pause length in frames from RAVLO_PAUSE_FRAMES, read once per process at the first call:
// a decimal unsigned integer with an optional leading '+'; anything else gives 12.
std::uint64_t pause_frames();
// The rule pause_frames() applies to the variable's value (nullptr when it is absent).
std::uint64_t parse_pause_frames(const char *value);
// The stability length in frames for a stability time in seconds: rounded to the nearest frame
// (halves away from zero), negative and NaN as 0, then clamped to 1..99.
std::uint64_t stable_frames_for(double seconds);

struct Texts {
    // The whole committed text so far, and the text decoded behind it.
    std::string committed;
    std::string tentative;
};

class Stream {
public:
    // An empty session decoding with `decoder`; `pause` is the pause length in frames.
    Stream(const engine::Decoder &decoder, double seconds, std::uint64_t pause = pause_frames());

    // Appends samples; no decoding.
    void push(std::span<const float> samples);
    // Nothing new (std::nullopt) when under 320 ms has been pushed or nothing since the last
    // update; otherwise the texts. A decoding failure leaves the session as it was.
    rv::Result<std::optional<Texts>> update();
    // The final text. Consumes the session: its buffers are released whatever the outcome.
    rv::Result<std::string> finish() &&;

    // The tokens of `fresh` that lie after the last committed token.
    static std::vector<engine::Token> after_committed(const std::vector<engine::Token> &committed,
                                                      const std::vector<engine::Token> &fresh);

    const std::vector<engine::Token> &committed() const { return committed_; }
    const std::vector<engine::Token> &tentative() const { return tentative_; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t total() const { return total_; }
    std::uint64_t horizon() const { return horizon_; }
    std::uint64_t stable_frames() const { return stable_frames_; }

private:
    // The base window start: at least 25 frames before the horizon, rounded down to a multiple
    // of 100 - k frames.
    std::uint64_t base_start() const;
    std::span<const float> audio_from(std::uint64_t frame) const;

    std::vector<float> samples_;
    std::vector<engine::Token> committed_;
    std::vector<engine::Token> tentative_;
    const engine::Decoder *decoder_;
    std::uint64_t dropped_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t last_total_ = 0;
    std::uint64_t horizon_ = 0;
    std::uint64_t stable_frames_;
    std::uint64_t pause_;
};

} // namespace stream
