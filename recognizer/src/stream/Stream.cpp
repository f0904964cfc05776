/*
 * Turns audio that arrives in pieces into text with a committed part, whose tokens are final, and
 * a tentative part that may still change. Pushed samples are buffered; an update decodes a window
 * over them, removes the tokens already committed, and commits leading tokens that agree with the
 * previous update and are old enough or precede a pause. A horizon, in frames from the start of
 * the stream, marks how far the audio is settled and decides where windows start and which samples
 * are dropped. Finishing consumes the stream and settles the rest.
 */
#include "Stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace stream {

namespace {

constexpr std::uint64_t frame_samples = engine::frame_samples;
constexpr std::uint64_t max_window_frames = 125;
constexpr std::uint64_t forced_commit_frames = 100;

// Subtraction that stops at 0, where plain unsigned arithmetic would wrap to a huge frame number.
std::uint64_t sat(std::uint64_t a, std::uint64_t b)
{
    return a >= b ? a - b : 0;
}
std::uint64_t distance(std::uint64_t a, std::uint64_t b)
{
    return a >= b ? a - b : b - a;
}

} // namespace

std::uint64_t parse_pause_frames(const char *value)
{
    constexpr std::uint64_t fallback = 12;
    if (value == nullptr)
        return fallback;
    const char *begin = value;
    const char *end = value + std::strlen(value);
    // from_chars takes no leading plus, so one is skipped: "+5" gives 5. A lone "+", "-3", "12x"
    // and a number too big for 64 bits all give the fallback, while "0" is accepted as 0.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return fallback;
    std::uint64_t frames = 0;
    const auto [stop, error] = std::from_chars(begin, end, frames, 10);
    if (error != std::errc{} || stop != end)
        return fallback;
    return frames;
}

std::uint64_t pause_frames()
{
    // A function-local static is initialised once, thread-safely, and read without a lock after.
    static const std::uint64_t frames = parse_pause_frames(std::getenv("RAVLO_PAUSE_FRAMES"));
    return frames;
}

// At 12.5 frames a second, 2.0 seconds give 25. The cap of 99 keeps the step in base_start at 1 or
// more, so it never divides by zero.
std::uint64_t stable_frames_for(double seconds)
{
    const double frames = std::round(seconds * 16000.0 / 1280.0);
    // The negated comparison also sends NaN to 1.
    if (!(frames >= 1.0))
        return 1;
    if (frames >= 99.0)
        return 99;
    return static_cast<std::uint64_t>(frames);
}

// Only the decoder's address is kept, so the decoder must outlive the stream.
Stream::Stream(const engine::Decoder &decoder, double seconds, std::uint64_t pause)
    : decoder_(&decoder), stable_frames_(stable_frames_for(seconds)), pause_(pause)
{}

void Stream::push(std::span<const float> samples)
{
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    // Counts dropped samples too, so samples_.size() stays total_ - dropped_.
    total_ += samples.size();
}

std::uint64_t Stream::base_start() const
{
    // Goes back 25 frames from the horizon for context, then down to a multiple of the step, so
    // the start moves in jumps. With 25 stable frames the step is 75: horizon 99 gives 0, horizon
    // 110 gives 75.
    const std::uint64_t step = 100 - stable_frames_;
    return sat(horizon_, 25) / step * step;
}

std::span<const float> Stream::audio_from(std::uint64_t frame) const
{
    // Window starts never precede the dropped audio nor pass the end of what was pushed: both
    // come from the horizon, which never decreases and never passes the pushed frames.
    return std::span<const float>(samples_).subspan(frame * frame_samples - dropped_);
}

// Gives no texts before four frames are in or when nothing new was pushed. The error returns come
// before any member changes, so a failed update can be repeated.
rv::Result<std::optional<Texts>> Stream::update()
{
    if (total_ < 4 * frame_samples || total_ == last_total_)
        return std::optional<Texts>{};
    const std::uint64_t frames_pushed = total_ / frame_samples;
    const std::uint64_t k = stable_frames_;
    const std::uint64_t base = base_start();
    std::uint64_t start = base;
    // Limits the window to the last 125 frames, but never skips unsettled audio: with base 75 and
    // horizon 110, 210 pushed frames start at 85, while 300 start at 110 and not 175.
    if (start + max_window_frames < frames_pushed)
        start = std::min(frames_pushed - max_window_frames, horizon_);
    // Must precede audio_from, whose subtraction of dropped_ would wrap for an earlier start.
    if (start * frame_samples < dropped_ || start > frames_pushed)
        return rv::Error{"internal error: the decoding window lies outside the retained audio"};

    auto frames = decoder_->frames(audio_from(start));
    if (!frames)
        return rv::Error{frames.error()};
    const std::vector<engine::Token> fresh = after_committed(committed_, engine::tokens(frames.value(), start));
    const std::size_t d = fresh.size();
    const tokenizer::Tokenizer &vocabulary = decoder_->tokenizer();

    // The latest pause: scanning back from the last token, the first whose following gap exceeds
    // the pause length.
    std::optional<std::size_t> pause;
    // With a pause length of 12, tokens at 40, 44 and 60 and 65 frames pushed, the last gap is 5
    // and the one before it 16, so the pause follows the token at 44.
    for (std::size_t j = d; j-- > 0;) {
        const std::uint64_t next = j + 1 < d ? fresh[j + 1].frame : frames_pushed;
        if (sat(next, fresh[j].frame) > pause_) {
            pause = j;
            break;
        }
    }

    // Tokens at the age limit or later are younger than k frames.
    const std::uint64_t age_limit = sat(frames_pushed, k);
    std::size_t stable = 0;
    // Only ids are compared with the previous update, since frames may shift between windows. With
    // 100 frames pushed and k = 25, a token at 74 is old enough; one at 75 must lie before the
    // pause.
    while (stable < std::min(d, tentative_.size()) && fresh[stable].id == tentative_[stable].id &&
           (fresh[stable].frame < age_limit || (pause && stable <= *pause)))
        ++stable;

    // Back off to a word start, or to a pause after the last committed token.
    std::size_t cut = stable;
    // At cut == d the next token is unknown, so only a pause up to the end of the audio can
    // confirm the boundary.
    while (cut > 0) {
        if (cut < d && vocabulary.starts_word(fresh[cut].id))
            break;
        const std::uint64_t next = cut < d ? fresh[cut].frame : frames_pushed;
        if (sat(next, fresh[cut - 1].frame) > pause_)
            break;
        --cut;
    }
    // With no word boundary and long unsettled audio, commit the stable prefix as it is.
    if (cut == 0)
        cut = sat(frames_pushed, horizon_) > forced_commit_frames ? stable : 0;

    committed_.insert(committed_.end(), fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(cut));
    tentative_.assign(fresh.begin() + static_cast<std::ptrdiff_t>(cut), fresh.end());
    // The horizon must not pass the first tentative token, or a later window could start after it.
    const std::uint64_t settled = tentative_.empty() ? age_limit : std::min(age_limit, tentative_.front().frame);
    horizon_ = std::max(horizon_, settled);
    last_total_ = total_;

    // Uses the horizon just raised; no later window starts before this base, so older samples can
    // go.
    const std::uint64_t keep_from = base_start() * frame_samples;
    if (keep_from > dropped_) {
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(keep_from - dropped_));
        dropped_ = keep_from;
    }

    Texts texts;
    texts.committed = decoder_->render_tokens(committed_);
    std::vector<engine::Token> all = committed_;
    all.insert(all.end(), tentative_.begin(), tentative_.end());
    // Rendered as a whole so that the tentative text is what follows the committed text in
    // context, less leading whitespace.
    const std::string full = decoder_->render_tokens(all);
    if (full.starts_with(texts.committed)) {
        const std::size_t rest = full.find_first_not_of(" \t\n\r\f\v", texts.committed.size());
        texts.tentative = rest == std::string::npos ? std::string() : full.substr(rest);
    } else {
        texts.tentative = full;
    }
    return std::optional<Texts>{std::move(texts)};
}

rv::Result<std::string> Stream::finish() &&
{
    // The session's buffers go with `self` when this returns.
    const Stream self = std::move(*this);
    samples_.clear();
    committed_.clear();
    tentative_.clear();

    const tokenizer::Tokenizer &vocabulary = self.decoder_->tokenizer();
    std::vector<engine::Token> committed = self.committed_;
    bool quiet = false;
    // When the tentative tokens are all marks, or there are none, and the audio since the last
    // update is nearly silent, they are accepted without decoding again. No new samples count as
    // silence.
    if (self.last_total_ != 0 && std::all_of(self.tentative_.begin(), self.tentative_.end(),
                                             [&](const engine::Token &t) { return vocabulary.is_mark(t.id); })) {
        const std::size_t from = std::min<std::uint64_t>(sat(self.last_total_, self.dropped_), self.samples_.size());
        const std::size_t n = self.samples_.size() - from;
        float squares = 0.0f;
        for (std::size_t i = from; i < self.samples_.size(); ++i)
            squares += self.samples_[i] * self.samples_[i];
        const float rms = n == 0 ? 0.0f : std::sqrt(squares / static_cast<float>(n));
        quiet = rms < 0.005f;
    }
    if (quiet) {
        committed.insert(committed.end(), self.tentative_.begin(), self.tentative_.end());
    } else {
        // Otherwise the tentative tokens are discarded and everything from the base start is
        // decoded afresh.
        const std::uint64_t start = self.base_start();
        if (start * frame_samples < self.dropped_ || start * frame_samples > self.total_)
            return rv::Error{"internal error: the decoding window lies outside the retained audio"};
        auto frames = self.decoder_->windowed(engine::trim_trailing_silence(self.audio_from(start)));
        if (!frames)
            return rv::Error{frames.error()};
        const std::vector<engine::Token> rest = after_committed(committed, engine::tokens(frames.value(), start));
        committed.insert(committed.end(), rest.begin(), rest.end());
    }
    return self.decoder_->render_tokens(committed);
}

// Finds the last committed token again in an overlapping decoding and returns what follows it. The
// nearest match within 4 frames wins, the earlier one on a tie.
std::vector<engine::Token> Stream::after_committed(const std::vector<engine::Token> &committed,
                                                   const std::vector<engine::Token> &fresh)
{
    if (committed.empty())
        return fresh;
    const engine::Token &last = committed.back();
    const engine::Token *before = committed.size() >= 2 ? &committed[committed.size() - 2] : nullptr;
    std::optional<std::size_t> best;
    std::uint64_t best_distance = 0;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const std::uint64_t d = distance(fresh[i].frame, last.frame);
        if (fresh[i].id != last.id || d > 4)
            continue;
        // A match more than 1 frame off could be a repeat of the same token, so the token before
        // it must match too. With 3 at 46 and 7 at 50 committed, 7 at 52 counts if 3 stands just
        // before it at 47.
        if (before != nullptr && d > 1 &&
            !(i >= 1 && fresh[i - 1].id == before->id && distance(fresh[i - 1].frame, before->frame) <= 4))
            continue;
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    if (best)
        return std::vector<engine::Token>(fresh.begin() + static_cast<std::ptrdiff_t>(*best) + 1, fresh.end());
    // Without a match only the frames decide: after a last token at 50, tokens from 53 on are new.
    std::vector<engine::Token> later;
    for (const engine::Token &token : fresh) {
        if (token.frame > last.frame + 2)
            later.push_back(token);
    }
    return later;
}

} // namespace stream
