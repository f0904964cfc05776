/*
 * Builds the recognizer from a model directory and two environment variables, and turns audio into
 * the frames that its Decoder reads. Loading sets the memory limits first, then prepares the
 * tokenizer, punctuation ids, word-start masks, model and front end, and stops at the first
 * failure. Each scoring pass runs front end, model and score() in that order. The masks and ids
 * made at load fix the columns of every frame's scores, so their order has to match Scores. Array
 * exceptions in loading and scoring become Result errors.
 */
#include "Engine.h"

#include "Unicode.h"
#include "memory.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace engine {

namespace {

constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

bool valid_utf8(std::string_view text)
{
    // The lossy conversion changes malformed input, so text that comes back identical was valid.
    return tokenizer::unicode::from_bytes_lossy(text) == text;
}

// The whole of `text` as a decimal number (an optional sign, digits, fraction, exponent, or
// inf/nan); no white space.
template <typename T> std::optional<T> parse_number(std::string_view text)
{
    // std::from_chars does not accept a leading plus, so one is removed here. A second sign is
    // refused, since "+-5" would otherwise be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping early counts as failure, so "2s" is not read as 2; a value out of range for T fails
    // through the error code.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Seconds as samples, rounded to the nearest whole frame (halves away from zero); negative and
// NaN give 0.
std::uint64_t frame_rounded_samples(double seconds)
{
    const double frames = std::round(seconds * 16000.0 / double(frame_samples));
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(frames > 0.0))
        return 0;
    const double most = double(std::numeric_limits<std::uint64_t>::max() / frame_samples);
    return frames >= most ? std::uint64_t(most) * frame_samples : std::uint64_t(frames) * frame_samples;
}

std::optional<std::uint64_t> machine_memory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf() reports failure as -1, which must not reach the unsigned multiplication below.
    if (pages <= 0 || page_size <= 0)
        return std::nullopt;
    return std::uint64_t(pages) * std::uint64_t(page_size);
}

} // namespace

Windowing windowing_from(const char *value)
{
    // Text that is not valid UTF-8 counts as not set and gives the default, while readable text
    // that does not parse turns windowing off. The default becomes 125 and 25 frames, or 160000
    // and 32000 samples.
    std::string_view text = value && valid_utf8(value) ? std::string_view(value) : std::string_view("10,2");
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return {};
    const auto window = parse_number<double>(tokenizer::unicode::trim(text.substr(0, comma)));
    // Everything after the first comma has to be one number, so "10,2,3" turns windowing off.
    const auto overlap = parse_number<double>(tokenizer::unicode::trim(text.substr(comma + 1)));
    if (!window || !overlap)
        return {};
    const std::uint64_t window_samples = frame_rounded_samples(*window);
    const std::uint64_t overlap_samples = frame_rounded_samples(*overlap);
    // Checked on the rounded lengths, because those are what the decoder steps by. The first test
    // also keeps 2 * overlap_samples from wrapping around in the second. A window of 0 is refused
    // here too.
    if (overlap_samples > window_samples / 2 || window_samples <= 2 * overlap_samples)
        return {};
    return {true, window_samples, overlap_samples};
}

float stop_margin_from(const char *value)
{
    if (!value || !valid_utf8(value))
        return -3.5f;
    // White space is not trimmed here, unlike in windowing_from(), so " -2" gives the default.
    // "inf" and "nan" do parse, and with either no comma is promoted, as the decoder's comparison
    // is then false.
    return parse_number<float>(value).value_or(-3.5f);
}

MemoryLimits memory_limits_for(std::optional<std::uint64_t> memory_bytes)
{
    // The limits are worked out from GiB and scaled by 1e9. A 16 GiB machine gets 1.28e9 bytes of
    // cache and 12e9 of memory; with 8 GiB it is 0.64e9, and the floor of 6e9 applies instead of
    // 4e9.
    const double gib = memory_bytes ? double(*memory_bytes) / double(1ull << 30) : 16.0;
    const double cache = std::clamp(0.08 * gib, 0.5, 2.0);
    const double memory = std::max(gib - 4.0, 6.0);
    return {std::size_t(cache * 1e9), std::size_t(memory * 1e9)};
}

std::pair<std::vector<float>, std::vector<float>> word_start_masks(const tokenizer::Tokenizer &tokenizer)
{
    static constexpr std::string_view marker = "\xE2\x96\x81";
    // The masks are added to log probabilities: 0 leaves an entry unchanged and minus infinity
    // removes it from the later log-sum.
    std::vector<float> upper(tokenizer.size(), minus_infinity), lower(tokenizer.size(), minus_infinity);
    for (std::size_t id = 0; id < tokenizer.size(); ++id) {
        const std::string &text = tokenizer.text(id);
        // A token that is the bare marker has no letter to classify and stays out of both masks,
        // as does one whose next character is a digit or a mark.
        if (text.size() <= marker.size() || text.compare(0, marker.size(), marker) != 0)
            continue;
        const std::string rest = tokenizer::unicode::from_bytes_lossy(std::string_view(text).substr(marker.size()));
        std::size_t offset = 0;
        const char32_t c = tokenizer::unicode::next(rest, offset);
        // Letters beyond ASCII are decided by ICU's Uppercase and Lowercase properties, so
        // accented word starts count as well.
        if ((c >= U'A' && c <= U'Z') || (c >= 192 && u_isUUppercase(UChar32(c))))
            upper[id] = 0.0f;
        if ((c >= U'a' && c <= U'z') || (c >= 170 && u_isULowercase(UChar32(c))))
            lower[id] = 0.0f;
    }
    return {std::move(upper), std::move(lower)};
}

rv::Result<std::unique_ptr<Engine>> Engine::load(const std::string &model_dir)
{
    try {
        // Set before any array is created, so the limits already hold while the model loads.
        const MemoryLimits limits = memory_limits_for(machine_memory());
        rv::set_cache_limit(limits.cache);
        rv::set_memory_limit(limits.memory);

        const Windowing windowing = windowing_from(std::getenv("RAVLO_WINDOW"));

        auto tokenizer = tokenizer::Tokenizer::load(model_dir);
        if (!tokenizer)
            return rv::Error{tokenizer.error()};

        std::int32_t punctuation[3] = {};
        const char *const marks[3] = {",", ".", "?"};
        for (int i = 0; i < 3; ++i) {
            const auto id = tokenizer.value().id(marks[i]);
            if (!id)
                return rv::Error{std::string("the vocabulary has no \"") + marks[i] + "\""};
            punctuation[i] = *id;
        }

        auto [upper, lower] = word_start_masks(tokenizer.value());
        const auto vocabulary = std::int64_t(tokenizer.value().size());
        // Blank first, then the marks in the order of Scores; score() takes its first four columns
        // in exactly this order.
        rv::Array ids(std::vector<std::int32_t>{0, punctuation[0], punctuation[1], punctuation[2]}, rv::Shape{4});
        rv::Array upper_starts(upper, rv::Shape{vocabulary});
        rv::Array lower_starts(lower, rv::Shape{vocabulary});
        rv::eval({ids, upper_starts, lower_starts});

        auto model = model::Model::load(model_dir);
        if (!model)
            return rv::Error{model.error()};

        auto frontend = rv::audio::Frontend::create();
        if (!frontend)
            return rv::Error{frontend.error()};

        DecodeSettings settings;
        settings.windowing = windowing.on;
        // When windowing is off the settings keep their default lengths, which Decoder::windowed()
        // then does not use.
        if (windowing.on) {
            settings.window_samples = windowing.window_samples;
            settings.overlap_samples = windowing.overlap_samples;
        }
        settings.comma = punctuation[0];
        settings.period = punctuation[1];
        settings.stop_margin = stop_margin_from(std::getenv("RAVLO_STOP_MARGIN"));

        // Built in place: the decoder refers to the engine's own scorer and tokenizer.
        return std::unique_ptr<Engine>(new Engine(std::move(model).value(), std::move(tokenizer).value(),
                                                  std::move(frontend).value(), std::move(ids), std::move(upper_starts),
                                                  std::move(lower_starts), punctuation[2], settings));
    } catch (const rv::ArrayError &error) {
        return rv::Error{error.what()};
    }
}

// Members are initialised in declaration order, so decoder_ comes last and binds to the finished
// tokenizer_ member, not to the moved-from parameter. Its constructor only stores the reference to
// *this and calls nothing on it.
Engine::Engine(model::Model model, tokenizer::Tokenizer tokenizer, rv::audio::Frontend frontend, rv::Array ids,
               rv::Array upper_starts, rv::Array lower_starts, std::int32_t question, DecodeSettings settings)
    : model_(std::move(model)), tokenizer_(std::move(tokenizer)), frontend_(std::move(frontend)), ids_(std::move(ids)),
      upper_starts_(std::move(upper_starts)), lower_starts_(std::move(lower_starts)), question_(question),
      decoder_(*this, tokenizer_, settings)
{}

std::vector<Frame> Engine::score(const rv::Array &logits) const
{
    const rv::Array best = rv::argmax(logits, -1);
    const rv::Array logp = rv::log_softmax(rv::astype(logits, rv::float32), -1);
    const rv::Array punctuation = rv::take(logp, ids_, 1);
    // Adds up the probabilities of all upper-case word starts in log space: two such tokens with
    // 0.1 and 0.2 give ln 0.3 = -1.20. The kept last axis makes this a [T, 1] column that can be
    // joined to the [T, 4] punctuation.
    const rv::Array upper = rv::logsumexp(logp + upper_starts_, -1, true);
    const rv::Array lower = rv::logsumexp(logp + lower_starts_, -1, true);
    const rv::Array scores = rv::concatenate({punctuation, upper, lower}, 1); // [T, 6]
    // Both results have to be computed before their data pointers are read below.
    rv::eval({best, scores});

    const std::uint32_t *ids = best.data<std::uint32_t>();
    const float *values = scores.data<float>();
    std::vector<Frame> frames(std::size_t(best.size()));
    for (std::size_t t = 0; t < frames.size(); ++t) {
        std::copy_n(values + t * 6, 6, frames[t].scores.begin());
        frames[t].id = ids[t];
    }
    return frames;
}

rv::Result<std::vector<Frame>> Engine::frames(std::span<const float> samples) const
{
    try {
        auto features = frontend_.features(samples);
        if (!features)
            return rv::Error{features.error()};
        // A successful result can still hold no features, which happens for audio too short for a
        // frame and is not an error.
        if (!features.value())
            return std::vector<Frame>{};

        // The model works on a batch, so a leading axis of one is added here and taken off again
        // before scoring.
        auto forward = model_.forward(rv::expand_dims(*features.value(), 0));
        if (!forward)
            return rv::Error{forward.error()};
        return score(rv::take(forward.value(), 0, 0)); // [T, V]
    } catch (const rv::ArrayError &error) {
        return rv::Error{error.what()};
    }
}

rv::Result<Engine::Stages> Engine::stages(std::span<const float> samples) const
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    try {
        Stages stages;
        const Clock::time_point start = Clock::now();
        auto features = frontend_.features(samples);
        if (!features)
            return rv::Error{features.error()};
        if (!features.value())
            return stages;
        // Forces the features now; otherwise their cost could fall into the model's time. The
        // logits are forced for the same reason, while score() evaluates its own results.
        rv::eval(*features.value());
        const Clock::time_point featured = Clock::now();

        auto forward = model_.forward(rv::expand_dims(*features.value(), 0));
        if (!forward)
            return rv::Error{forward.error()};
        const rv::Array logits = rv::take(forward.value(), 0, 0);
        rv::eval(logits);
        const Clock::time_point modelled = Clock::now();

        (void)score(logits);
        const Clock::time_point scored = Clock::now();
        stages.frontend_ms = ms(start, featured);
        stages.model_ms = ms(featured, modelled);
        stages.scoring_ms = ms(modelled, scored);
        return stages;
    } catch (const rv::ArrayError &error) {
        return rv::Error{error.what()};
    }
}

rv::Result<std::monostate> Engine::clear_cache() const
{
    rv::clear_cache();
    return std::monostate{};
}

} // namespace engine
