// The recognizer's cost on a model of the shipped size (C = 144, C' = 144, kernel 7,
// feed-forward 576, vocabulary 1025, 16 blocks: about 17 M parameters) written with hashed
// weights into a temporary folder. OpenBLAS's thread count is set explicitly for each figure.
//
//   recognizer_bench stream [THREADS ...]   (default 1 2 8)
//       A streaming session per thread count: 30 s of audio pushed in 2400-sample chunks with
//       an update after each push, then a finish. Prints the real-time factor (time in push,
//       update and finish over the audio's length) against its target, the update latency
//       p50/p95, the time the model and front end take of it, the mean decoded window, the array
//       layer's memory peak over the session (the weights included) and the one-minute load
//       average (figures taken on a busy machine, above all on 8 threads, are not comparable).
//       The finish decodes only when the last update left word tokens tentative or audio came
//       after it, so it may take no time at all.
//   recognizer_bench write DIR
//       Writes the model folder to DIR with DIR/features.f32: the feature rows of a 10 s window
//       (500 rows of 320 float32, the hashed values "input.500"), the input both sides of the
//       torch comparison read.
//   recognizer_bench forward DIR THREADS RUNS [LOGITS_FILE]
//       Times Model::forward of DIR/features.f32 with DIR's model: three untimed runs, then RUNS
//       timed ones (fewer when at least three took 10 s); prints the median, minimum and maximum. LOGITS_FILE receives
//       the logits, float32 [T, V] row by row.
//
// Run on request (bench/recognizer/run runs all of it, the torch comparison included).

#include "Engine.h"
#include "Model.h"
#include "ModelMaker.h"
#include "Stream.h"
#include "array.h"
#include "memory.h"

#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rate = 16000;
constexpr std::size_t chunk_samples = 2400;
constexpr int session_seconds = 30;
constexpr double rtf_target = 0.03;
constexpr std::int64_t window_rows = 500; // 10 s of audio: 1000 frames of 10 ms, two per row
constexpr std::int64_t feature_width = model::Model::input_width;
constexpr double stability_seconds = 1.5;
// The forward timing stops early once its timed runs (at least three) took this long.
constexpr double budget_ms = 10000.0;

const rv_models::Geometry shipped{144, 144, 7, 576, 1025, 16};

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[at];
}

double mebibytes(std::size_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

void write_model(const std::filesystem::path &dir)
{
    const auto tensors = rv_models::random_model(shipped);
    std::int64_t parameters = 0;
    for (const auto &t : tensors) {
        std::int64_t n = 1;
        for (auto d : t.shape)
            n *= d;
        parameters += n;
    }
    rv_models::write_model_folder(dir, tensors, rv_models::random_vocabulary(shipped.vocabulary));
    std::fprintf(stderr, "recognizer: model of %.2f M parameters written to %s\n", double(parameters) / 1e6,
                 dir.c_str());
}

// A temporary folder that is removed with its contents when this goes out of scope.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "recognizer-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Voiced, speech-like test audio: a harmonic sound whose pitch glides between 100 and 220 Hz,
// shaped into 4 Hz syllables, with a quiet pause of 0.6 s at the start of every 3 s and a
// little noise. It ends in speech, so the finish decodes the rest of the window.
std::vector<float> speech_like(int seconds)
{
    std::vector<float> samples(std::size_t(seconds) * rate);
    std::mt19937 noise_source(7);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    double phase = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        const double pitch = 160.0 + 60.0 * std::sin(2.0 * M_PI * 0.3 * t);
        phase += 2.0 * M_PI * pitch / rate;
        double voiced = 0.0;
        for (int h = 1; h <= 8; ++h)
            voiced += std::sin(double(h) * phase) / double(h);
        const double syllable = 0.5 - 0.5 * std::cos(2.0 * M_PI * 4.0 * t);
        const bool pause = std::fmod(t, 3.0) < 0.6;
        samples[i] = float((pause ? 0.0 : 0.12 * syllable * voiced)) + noise(noise_source);
    }
    return samples;
}

// The engine's scoring with the time and the samples of each call counted: the session's
// decoder scores through this, so the figures split the session's time into the model's part
// (front end and forward pass) and the rest.
class CountingScorer final : public engine::FrameScorer {
public:
    explicit CountingScorer(const engine::Engine &engine) : engine_(engine) {}

    rv::Result<std::vector<engine::Frame>> frames(std::span<const float> samples) const override
    {
        const auto start = Clock::now();
        auto result = engine_.frames(samples);
        time_ += Clock::now() - start;
        samples_ += samples.size();
        ++calls_;
        return result;
    }
    rv::Result<std::monostate> clear_cache() const override { return engine_.clear_cache(); }

    void reset() const
    {
        time_ = {};
        samples_ = 0;
        calls_ = 0;
    }
    Clock::duration time() const { return time_; }
    std::uint64_t samples() const { return samples_; }
    std::uint64_t calls() const { return calls_; }

private:
    const engine::Engine &engine_;
    mutable Clock::duration time_{};
    mutable std::uint64_t samples_ = 0;
    mutable std::uint64_t calls_ = 0;
};

int run_stream(const std::vector<int> &thread_counts)
{
    TemporaryFolder folder;
    write_model(folder.path());
    auto loaded = engine::Engine::load(folder.path().string());
    if (!loaded) {
        std::fprintf(stderr, "recognizer: the model did not load: %s\n", loaded.error().c_str());
        return 1;
    }
    const engine::Engine &engine = *loaded.value();
    const CountingScorer scorer(engine);
    const engine::Decoder decoder(scorer, engine.tokenizer(), engine.decoder().settings());
    const std::vector<float> audio = speech_like(session_seconds);
    const std::size_t resident = rv::get_active_memory();

    bool ok = true;
    for (const int threads : thread_counts) {
        openblas_set_num_threads(threads);
        if (auto warm = decoder.warm_up(); !warm) {
            std::fprintf(stderr, "recognizer: warm-up failed: %s\n", warm.error().c_str());
            return 1;
        }
        scorer.reset();
        rv::reset_peak_memory();

        stream::Stream session(decoder, stability_seconds);
        std::vector<double> updates;
        Clock::duration total{};
        for (std::size_t at = 0; at < audio.size(); at += chunk_samples) {
            const std::size_t n = std::min(chunk_samples, audio.size() - at);
            const auto start = Clock::now();
            session.push(std::span<const float>(audio).subspan(at, n));
            const auto pushed = Clock::now();
            auto texts = session.update();
            const auto done = Clock::now();
            if (!texts) {
                std::fprintf(stderr, "recognizer: an update failed: %s\n", texts.error().c_str());
                ok = false;
                break;
            }
            total += done - start;
            updates.push_back(milliseconds(done - pushed));
        }
        const auto start = Clock::now();
        auto text = std::move(session).finish();
        const auto finished = Clock::now();
        total += finished - start;
        if (!text) {
            std::fprintf(stderr, "recognizer: the finish failed: %s\n", text.error().c_str());
            ok = false;
            continue;
        }
        double load[1] = {0.0};
        if (getloadavg(load, 1) != 1)
            load[0] = -1.0;
        const double rtf = milliseconds(total) / (session_seconds * 1000.0);
        const double model_share = milliseconds(scorer.time()) / milliseconds(total);
        const double mean_window =
            scorer.calls() ? double(scorer.samples()) / double(scorer.calls()) / double(rate) : 0.0;
        std::printf("recognizer: streaming %d s in %zu-sample chunks, %d thread%s: real-time factor %.4f "
                    "(target under %.2f: ratio %.2f); update p50 %.1f ms, p95 %.1f ms (%zu updates, finish "
                    "%.1f ms, final text %zu bytes); model %.1f%% of the time, mean window %.2f s; array memory "
                    "peak %.1f MiB (weights %.1f MiB); load average %.1f\n",
                    session_seconds, chunk_samples, threads, threads == 1 ? "" : "s", rtf, rtf_target, rtf / rtf_target,
                    percentile(updates, 0.5), percentile(updates, 0.95), updates.size(), milliseconds(finished - start),
                    text.value().size(), 100.0 * model_share, mean_window, mebibytes(rv::get_peak_memory()),
                    mebibytes(resident), load[0]);
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}

int run_write(const std::filesystem::path &dir)
{
    write_model(dir);
    const std::vector<float> features = rv_models::hashed_values("input.500", window_rows * feature_width, 1.0, 0.0);
    rv_models::write_file(dir / "features.f32", std::string(reinterpret_cast<const char *>(features.data()),
                                                            features.size() * sizeof(float)));
    return 0;
}

int run_forward(const std::filesystem::path &dir, int threads, int runs, const char *logits_path)
{
    openblas_set_num_threads(threads);
    auto loaded = model::Model::load(dir.string());
    if (!loaded) {
        std::fprintf(stderr, "recognizer: the model did not load: %s\n", loaded.error().c_str());
        return 1;
    }
    const model::Model &model = loaded.value();
    std::vector<float> features(std::size_t(window_rows * feature_width));
    std::ifstream in(dir / "features.f32", std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(features.data()), std::streamsize(features.size() * sizeof(float)))) {
        std::fprintf(stderr, "recognizer: cannot read %s\n", (dir / "features.f32").c_str());
        return 1;
    }
    const rv::Array input(features, rv::Shape{1, window_rows, feature_width});

    std::vector<double> times;
    double timed = 0.0;
    rv::Array logits;
    for (int i = 0; i < 3 + runs && !(times.size() >= 3 && timed > budget_ms); ++i) {
        const auto start = Clock::now();
        auto out = model.forward(input);
        const auto done = Clock::now();
        if (!out) {
            std::fprintf(stderr, "recognizer: the forward pass failed: %s\n", out.error().c_str());
            return 1;
        }
        if (i >= 3) {
            times.push_back(milliseconds(done - start));
            timed += times.back();
        }
        logits = out.value();
    }
    if (logits_path) {
        const rv::Array values = rv::astype(logits, rv::float32);
        rv_models::write_file(logits_path, std::string(static_cast<const char *>(values.raw()), values.nbytes()));
    }
    std::printf("recognizer: our forward of a 10 s window (%lld rows -> [%lld, %lld]), %d thread%s: median %.2f ms "
                "(min %.2f, max %.2f, %zu runs)\n",
                static_cast<long long>(window_rows), static_cast<long long>(logits.shape(1)),
                static_cast<long long>(logits.shape(2)), threads, threads == 1 ? "" : "s", percentile(times, 0.5),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                times.size());
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: recognizer_bench stream [THREADS ...]\n"
                         "       recognizer_bench write DIR\n"
                         "       recognizer_bench forward DIR THREADS RUNS [LOGITS_FILE]\n");
    return 2;
}

int positive(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end && *end == '\0' && value > 0 && value <= 1024 ? int(value) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "stream";
        if (mode == "stream") {
            std::vector<int> threads;
            for (int i = 2; i < argc; ++i) {
                if (!positive(argv[i]))
                    return usage();
                threads.push_back(positive(argv[i]));
            }
            if (threads.empty())
                threads = {1, 2, 8};
            return run_stream(threads);
        }
        if (mode == "write" && argc == 3)
            return run_write(argv[2]);
        if (mode == "forward" && (argc == 5 || argc == 6) && positive(argv[3]) && positive(argv[4]))
            return run_forward(argv[2], positive(argv[3]), positive(argv[4]), argc == 6 ? argv[5] : nullptr);
        return usage();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "recognizer: %s\n", e.what());
        return 1;
    }
}
