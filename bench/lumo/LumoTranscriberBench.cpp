// The transcriber's cost in the live-preview host's pattern: 60 s of audio fed through the C
// interface in 100 ms blocks, a transcribe call after each, then stop and a last call. Prints the
// real-time factor (time spent in the library / audio time) and the p50/p99 latency of the
// calls that transcribe (every fifth: the default interval is 0.5 s) and of all calls.
//
// Two runs on the generated test models (their model work is tiny, so the figures are the
// library's own overhead):
//   library:   the detector's model off (vad_threshold 0): one segment grows for the whole run, so
//              every pass feeds, encodes and decodes it;
//   silero:    the default detector over the real embedded Silero model; the generated audio is
//              no speech to it, so the passes do the voice detection alone: the VAD's cost.
//
// Run on request: build/bench/lumo/lumo_transcriber_bench

#include "lumo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr int kBlock = kRate / 10; // 100 ms
constexpr int kBlocks = 600;       // 60 s

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
    return values[at];
}

bool run(const char *name, std::vector<lumo_option_t> options)
{
    const std::string folder = std::string(LUMO_TEST_MODELS) + "/valid";
    const int32_t transcriber =
        lumo_load_transcriber_from_files(folder.c_str(), LUMO_MODEL_ARCH_MEDIUM_STREAMING,
                                         options.empty() ? nullptr : options.data(), options.size(), 30000);
    if (transcriber < 0) {
        std::fprintf(stderr, "lumo: %s: the test models did not load\n", name);
        return false;
    }
    const int32_t stream = lumo_create_stream(transcriber, 0);
    lumo_start_stream(transcriber, stream);

    std::vector<float> block(kBlock);
    std::vector<double> work_calls, all_calls;
    double total = 0;
    size_t lines = 0;
    for (int i = 0; i < kBlocks; ++i) {
        for (int s = 0; s < kBlock; ++s)
            block[size_t(s)] = ((i * kBlock + s) % 2 == 0) ? 0.1f : -0.1f;
        const auto start = std::chrono::steady_clock::now();
        lumo_transcribe_add_audio_to_stream(transcriber, stream, block.data(), block.size(), kRate, 0);
        const auto added = std::chrono::steady_clock::now();
        transcript_t *transcript = nullptr;
        if (lumo_transcribe_stream(transcriber, stream, 0, &transcript) != 0) {
            std::fprintf(stderr, "lumo: %s: a transcribe call failed\n", name);
            return false;
        }
        const auto done = std::chrono::steady_clock::now();
        const double call = std::chrono::duration<double, std::milli>(done - added).count();
        total += std::chrono::duration<double, std::milli>(done - start).count();
        all_calls.push_back(call);
        if (i % 5 == 4)
            work_calls.push_back(call);
        lines = transcript ? transcript->line_count : 0;
    }
    const auto start = std::chrono::steady_clock::now();
    lumo_stop_stream(transcriber, stream);
    transcript_t *transcript = nullptr;
    lumo_transcribe_stream(transcriber, stream, 0, &transcript);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    lines = transcript ? transcript->line_count : lines;
    lumo_free_stream(transcriber, stream);
    lumo_free_transcriber(transcriber);

    std::printf("lumo: %s: real-time factor %.5f (%.1f ms for %d s of audio, %zu lines); transcribing calls "
                "p50 %.3f ms, p99 %.3f ms; all calls p50 %.4f ms, p99 %.3f ms\n",
                name, total / (kBlocks * 100.0), total, kBlocks / 10, lines, percentile(work_calls, 0.5),
                percentile(work_calls, 0.99), percentile(all_calls, 0.5), percentile(all_calls, 0.99));
    return true;
}

} // namespace

int main()
{
    const bool library = run("library (test models, detector model off)", {{"vad_threshold", "0"}});
    const bool silero = run("silero (real VAD model, test models)", {});
    return library && silero ? 0 : 1;
}
