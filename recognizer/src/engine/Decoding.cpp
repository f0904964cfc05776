/*
 * Turns 16 kHz audio into text by way of per-frame ids and scores. A whole-buffer decode cuts the
 * quiet tail, scores the rest in one pass or in overlapping windows, collapses runs of ids into
 * tokens, renders them with some commas promoted to full stops, and then clears the scorer's
 * cache. Neither the free functions nor Decoder keep anything between calls. A scorer failure
 * travels up as the error of the Result, without partial text or frames.
 */
#include "Decoding.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::vector<Token> tokens(const std::vector<Frame> &frames, std::uint64_t first_frame)
{
    std::vector<Token> result;
    for (std::size_t j = 0; j < frames.size(); ++j) {
        const std::uint32_t id = frames[j].id;
        // Frame 0 has no predecessor, so a run continuing from an earlier list gives a token
        // again. Ids 5 5 0 5 give two tokens, because the blank separates the runs.
        if (id != 0 && (j == 0 || id != frames[j - 1].id))
            result.push_back(Token{first_frame + j, frames[j].scores, static_cast<std::int32_t>(id)});
    }
    return result;
}

std::vector<std::uint32_t> ctc_collapse(const std::vector<std::uint32_t> &ids)
{
    std::vector<std::uint32_t> result;
    for (std::size_t j = 0; j < ids.size(); ++j) {
        if (ids[j] != 0 && (j == 0 || ids[j] != ids[j - 1]))
            result.push_back(ids[j]);
    }
    return result;
}

float pairwise_sum(std::span<const float> x)
{
    const std::size_t n = x.size();
    if (n < 8) {
        float sum = 0.0f;
        for (const float v : x)
            sum += v;
        return sum;
    }
    if (n <= 128) {
        std::array<float, 8> r{};
        for (std::size_t j = 0; j < 8; ++j)
            r[j] = x[j];
        // The part made of full groups of eight: n = 20 gives 16, and the last four values join
        // the combined sum one by one.
        const std::size_t whole = n / 8 * 8;
        for (std::size_t i = 8; i < whole; i += 8) {
            for (std::size_t j = 0; j < 8; ++j)
                r[j] += x[i + j];
        }
        float sum = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (std::size_t i = whole; i < n; ++i)
            sum += x[i];
        return sum;
    }
    // Rounded down to a multiple of 8, so leftover values stay in the right part: n = 129 splits
    // into 64 and 65.
    const std::size_t half = n / 2 / 8 * 8;
    return pairwise_sum(x.first(half)) + pairwise_sum(x.subspan(half));
}

std::span<const float> trim_trailing_silence(std::span<const float> samples)
{
    constexpr std::size_t chunk = 320;
    if (samples.size() < 4000)
        return samples;
    // A tail shorter than a chunk is not measured, and trimming drops it even when it is loud:
    // 4100 samples give 12 chunks, so at most 3840 are kept.
    const std::size_t chunks = samples.size() / chunk;
    std::vector<float> rms(chunks);
    std::vector<float> squares(chunk);
    for (std::size_t c = 0; c < chunks; ++c) {
        for (std::size_t i = 0; i < chunk; ++i) {
            const float v = samples[c * chunk + i];
            squares[i] = v * v;
        }
        rms[c] = std::sqrt(pairwise_sum(squares) / static_cast<float>(chunk));
    }
    const float loudest = *std::max_element(rms.begin(), rms.end());
    // Without this return, all-zero audio would have a threshold of 0 that no chunk exceeds, and
    // only the first 320 samples would be kept.
    if (static_cast<double>(loudest) <= 1e-6)
        return samples;
    const auto threshold = static_cast<float>(0.02 * static_cast<double>(loudest));
    std::size_t last = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        if (rms[c] > threshold)
            last = c;
    }
    return samples.first((last + 1) * chunk);
}

rv::Result<std::vector<Frame>> Decoder::frames(std::span<const float> samples) const
{
    return scorer_.frames(samples);
}

rv::Result<std::vector<Frame>> Decoder::windowed(std::span<const float> samples) const
{
    const std::uint64_t w = settings_.window_samples;
    const std::uint64_t o = settings_.overlap_samples;
    const std::uint64_t n = samples.size();
    // Windowing is only ever on with w > 2 o; refuse to loop on a settings value that breaks it.
    if (!settings_.windowing || n <= w || w <= 2 * o)
        return scorer_.frames(samples);
    const std::uint64_t step = w - 2 * o;
    std::vector<Frame> kept;
    // With w = 160000 and o = 32000, windows start every 96000 samples, or 75 frames. The first
    // keeps its frames 0 to 99 and the second its frames 25 to 99, which are frames 100 to 174 of
    // the audio, so the kept stretches meet without a gap or a repeat.
    for (std::uint64_t start = 0;; start += step) {
        const std::uint64_t end = std::min(start + w, n);
        auto window = scorer_.frames(samples.subspan(start, end - start));
        if (!window)
            return rv::Error{window.error()};
        const std::vector<Frame> &frames = window.value();
        // The window that reaches the end keeps its right edge, as no later window covers it. Any
        // other window ends before n, so the next start is still inside the samples.
        const bool last = start + w >= n;
        const std::uint64_t f = last ? frames.size() : std::min<std::uint64_t>((w - o) / frame_samples, frames.size());
        const std::uint64_t g = start == 0 ? 0 : std::min<std::uint64_t>(o / frame_samples, f);
        kept.insert(kept.end(), frames.begin() + static_cast<std::ptrdiff_t>(g),
                    frames.begin() + static_cast<std::ptrdiff_t>(f));
        if (last)
            break;
    }
    return kept;
}

std::string Decoder::render_tokens(const std::vector<Token> &tokens) const
{
    std::vector<std::int32_t> ids;
    std::vector<bool> capitals;
    ids.reserve(tokens.size());
    capitals.reserve(tokens.size());
    bool capital = false;
    for (const Token &token : tokens) {
        const bool starts = tokenizer_.starts_word(token.id);
        // Decided before this token's own comma check, so a promotion affects later tokens only.
        // The flag survives tokens that do not start a word.
        capitals.push_back(capital && starts);
        if (starts)
            capital = false;
        std::int32_t id = token.id;
        // The scores are natural logs, so a margin of -3.5 promotes the comma once the full stop
        // has more than about 3 % of its probability (e^-3.5 = 0.030).
        if (id == settings_.comma && token.scores[2] - token.scores[1] > settings_.stop_margin) {
            id = settings_.period;
            capital = true;
        }
        ids.push_back(id);
    }
    return tokenizer_.decode_capitalising(ids, capitals);
}

std::string Decoder::render(const std::vector<Frame> &frames) const
{
    return render_tokens(tokens(frames, 0));
}

rv::Result<std::pair<std::string, std::vector<Frame>>> Decoder::transcribe_frames(std::span<const float> samples) const
{
    auto frames = windowed(trim_trailing_silence(samples));
    if (!frames)
        return rv::Error{frames.error()};
    std::string text = render(frames.value());
    // A failed clear fails the whole call, although the text is already rendered.
    const auto cleared = scorer_.clear_cache();
    if (!cleared)
        return rv::Error{cleared.error()};
    return std::pair{std::move(text), std::move(frames).value()};
}

rv::Result<std::string> Decoder::transcribe(std::span<const float> samples) const
{
    auto result = transcribe_frames(samples);
    if (!result)
        return rv::Error{result.error()};
    return std::move(result).value().first;
}

rv::Result<std::monostate> Decoder::warm_up() const
{
    std::vector<float> tone(16000);
    // The steady level is well above the 1e-6 silence limit, so trimming keeps all 50 chunks.
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.001f * std::sin(0.37f * static_cast<float>(i));
    const auto result = transcribe_frames(tone);
    if (!result)
        return rv::Error{result.error()};
    return std::monostate{};
}

} // namespace engine
