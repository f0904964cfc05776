// The streaming model's overhead per call: the time of process_audio_chunk (one 80 ms chunk),
// encode (16 new frames with their left context) and decode_step (one token against 100 memory
// frames) less the time of bare ONNX Runtime runs of the same sessions with the same inputs. The
// difference is the library's own work: tensor set-up, output checks and copies, output-name
// queries, the lock. Medians of many calls, library and bare runs interleaved.
//
// Prints one line per figure, e.g.
//   lumo: decode_step overhead 6.1 us per call (call 40.2 us, bare runs 34.1 us; target 25 us: 0.24x)

#include "lumo-streaming-model.h"

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Each round adds one library timing and one bare timing, so each median is taken over 2000
// values.
constexpr int kRounds = 2000;
constexpr double kTargetMicroseconds = 25.0;
constexpr size_t kChunk = 1280;

// Takes the vector by value because nth_element reorders it. For an even count it gives the upper
// of the two middle values: with 2000 timings, index 1000, the 1001st smallest. The vector must
// not be empty.
double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The indirect call through std::function lies inside the timed span for library and bare runs
// alike, so its cost largely cancels in the difference.
double microseconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Runs `session` with the given named float/int64 inputs and named outputs, as bare as the C
// interface allows: tensors over existing arrays, outputs released at once.
class BareRun {
public:
    BareRun(LumoStreamingModel &model, OrtSession *session) : model_(model), session_(session) {}

    // Wraps the caller's array in a tensor without copying it, so the vector must outlive this
    // object and must not be resized before the last run. The name is kept as a bare pointer too;
    // the callers pass string literals.
    template <typename T> void input(const char *name, std::vector<T> &data, std::vector<int64_t> shape)
    {
        // Whatever is not float is labelled int64, so T has to be one of these two types.
        constexpr auto type =
            std::is_same_v<T, float> ? ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT : ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
        OrtValue *value = nullptr;
        // The length is in bytes: a chunk of 1280 floats gives 5120. The product of the shape's
        // dimensions has to match the element count.
        check(model_.ort_api->CreateTensorWithDataAsOrtValue(model_.memory_info, data.data(), data.size() * sizeof(T),
                                                             shape.data(), shape.size(), type, &value));
        names_.push_back(name);
        values_.push_back(value);
    }
    void output(const char *name) { outputs_.push_back(name); }

    void run()
    {
        // Null entries make ONNX Runtime allocate the outputs itself, so they have to be released
        // after the run; both the allocation and the release count towards the bare time.
        std::vector<OrtValue *> results(outputs_.size(), nullptr);
        check(model_.ort_api->Run(session_, nullptr, names_.data(), values_.data(), values_.size(), outputs_.data(),
                                  outputs_.size(), results.data()));
        for (auto *value : results)
            model_.ort_api->ReleaseValue(value);
    }

    // Frees the tensor wrappers; the arrays under them still belong to the caller.
    ~BareRun()
    {
        for (auto *value : values_)
            model_.ort_api->ReleaseValue(value);
    }

private:
    // A null status means success. Anything else ends the program, so a failed run never enters
    // the medians.
    void check(OrtStatus *status)
    {
        if (status) {
            std::fprintf(stderr, "lumo: bare run failed: %s\n", model_.ort_api->GetErrorMessage(status));
            std::exit(1);
        }
    }

    LumoStreamingModel &model_;
    OrtSession *session_;
    // Parallel to values_: entry i names tensor i, and run() passes one count for both.
    std::vector<const char *> names_;
    std::vector<OrtValue *> values_;
    std::vector<const char *> outputs_;
};

// Subtracts the medians of the two series rather than pairing rounds. Noise can put the bare
// median above the call median, hence the floor at 0. With calls at 50 us and bare runs at 40 us,
// the overhead is 10 us, printed as 0.40x of the target.
void report(const char *what, const std::vector<double> &calls, const std::vector<double> &bare)
{
    const double call = median(calls);
    const double base = median(bare);
    const double overhead = std::max(call - base, 0.0);
    std::printf("lumo: %s overhead %.1f us per call (call %.1f us, bare runs %.1f us; target %.0f us: %.2fx)\n", what,
                overhead, call, base, kTargetMicroseconds, overhead / kTargetMicroseconds);
}

std::vector<float> audio(size_t count, float level)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = (i % 2 == 0) ? level : -level;
    return samples;
}

void bench_front_end(LumoStreamingModel &model)
{
    auto chunk = audio(kChunk, 0.2f);
    LumoStreamingState state;
    state.reset(model.config);
    std::vector<double> calls;
    std::vector<double> bare;
    const auto &c = model.config;
    for (int round = 0; round < kRounds; ++round) {
        // Resetting outside the timed call keeps a round from inheriting what the previous chunk
        // left in the state; the bare run likewise starts from zeroed buffers.
        state.reset(model.config);
        calls.push_back(microseconds([&] { model.process_audio_chunk(&state, chunk.data(), chunk.size(), nullptr); }));

        // These arrays are declared before the BareRun over them, so they are destroyed after it
        // has released its tensors.
        std::vector<float> samples(LumoStreamingState::kSampleBufferSize, 0.0f);
        std::vector<int64_t> length{0};
        std::vector<float> conv1(c.d_model_frontend * 4, 0.0f);
        std::vector<float> conv2(c.c1 * 4, 0.0f);
        std::vector<int64_t> frames{0};
        BareRun run(model, model.frontend_session);
        run.input("audio_chunk", chunk, {1, static_cast<int64_t>(chunk.size())});
        run.input("sample_buffer", samples, {1, LumoStreamingState::kSampleBufferSize});
        run.input("sample_len", length, {1});
        run.input("conv1_buffer", conv1, {1, c.d_model_frontend, 4});
        run.input("conv2_buffer", conv2, {1, c.c1, 4});
        run.input("frame_count", frames, {1});
        for (const char *name : {"features", "sample_buffer_out", "sample_len_out", "conv1_buffer_out",
                                 "conv2_buffer_out", "frame_count_out"})
            run.output(name);
        bare.push_back(microseconds([&] { run.run(); }));
    }
    report("process_audio_chunk", calls, bare);
}

void bench_encode(LumoStreamingModel &model)
{
    // 60 frames fed, 40 encoded: the next non-final encode takes 16 frames with 32 of context.
    LumoStreamingState prepared;
    prepared.reset(model.config);
    const auto samples = audio(60 * 80, 0.2f);
    // At 80 samples a frame this feeds 44 frames. The non-final encode then emits 40 and holds
    // back 4; 16 more frames make 60, of which the next encode can take up to 56, hence 16 new
    // ones.
    model.process_audio_chunk(&prepared, samples.data(), 44 * 80, nullptr);
    model.encode(&prepared, false, nullptr);
    model.process_audio_chunk(&prepared, samples.data() + 44 * 80, 16 * 80, nullptr);

    const auto &c = model.config;
    // The left context is 16 frames per layer. With 40 frames emitted and a depth of 2, the window
    // starts at frame 8 and spans 52 of the 60. The start must not be negative, so a greater depth
    // needs more frames encoded first.
    const int window_start = prepared.encoder_frames_emitted - 16 * c.depth;
    const int window = prepared.total_features - window_start;
    std::vector<float> features(prepared.features.begin() + window_start * c.encoder_dim, prepared.features.end());
    // A zero block shaped like 16 new frames stands in for the encoder's output, which run()
    // releases before the adapter starts.
    std::vector<float> stable(16 * c.encoder_dim, 0.0f);
    std::vector<int64_t> offset{prepared.pos_offset};

    std::vector<double> calls;
    std::vector<double> bare;
    for (int round = 0; round < kRounds; ++round) {
        // encode advances the state it is given, so each round works on a fresh copy, made outside
        // the timer, and meets the same 16 frames.
        LumoStreamingState state = prepared;
        calls.push_back(microseconds([&] { model.encode(&state, false, nullptr); }));

        BareRun encoder(model, model.encoder_session);
        encoder.input("features", features, {1, window, c.encoder_dim});
        encoder.output("encoded");
        BareRun adapter(model, model.adapter_session);
        adapter.input("encoded", stable, {1, 16, c.encoder_dim});
        adapter.input("pos_offset", offset, {1});
        adapter.output("memory");
        // One encode call is set against two sessions, so both runs are timed together.
        bare.push_back(microseconds([&] {
            encoder.run();
            adapter.run();
        }));
    }
    report("encode", calls, bare);
}

void bench_decode_step(LumoStreamingModel &model)
{
    LumoStreamingState state;
    state.reset(model.config);
    const auto samples = audio(100 * 80, 0.2f);
    model.process_audio_chunk(&state, samples.data(), samples.size(), nullptr);
    // Final this time, so the held-back frames are encoded as well and all 100 reach the memory
    // that compute_cross_kv reads next.
    model.encode(&state, true, nullptr);
    model.compute_cross_kv(&state);

    const auto &c = model.config;
    std::vector<float> logits(c.vocab_size);
    std::vector<int64_t> token{c.bos_id};
    std::vector<float> empty;
    std::vector<double> calls;
    std::vector<double> bare;
    for (int round = 0; round < kRounds; ++round) {
        // Makes each timed step a first token, matching the zero-length self cache of the bare
        // run. The cross keys and values are computed once before the loop, so this reset has to
        // leave them in place.
        model.decoder_reset(&state);
        calls.push_back(microseconds([&] { model.decode_step(&state, c.bos_id, logits.data()); }));

        BareRun run(model, model.decoder_kv_session);
        run.input("token", token, {1, 1});
        run.input("k_self", empty, {c.depth, 1, c.nheads, 0, c.head_dim});
        run.input("v_self", empty, {c.depth, 1, c.nheads, 0, c.head_dim});
        // Despite the prefix, these are inputs: the tensors lie directly over the state's own
        // cross arrays.
        run.input("out_k_cross", state.k_cross, {c.depth, 1, c.nheads, state.cross_len, c.head_dim});
        run.input("out_v_cross", state.v_cross, {c.depth, 1, c.nheads, state.cross_len, c.head_dim});
        for (const char *name : {"logits", "out_k_self", "out_v_self"})
            run.output(name);
        bare.push_back(microseconds([&] { run.run(); }));
    }
    report("decode_step", calls, bare);
}

} // namespace

int main()
{
    const std::string folder = std::string(LUMO_TEST_MODELS) + "/valid";
    LumoStreamingModel model(false, {}, "");
    if (model.load(folder.c_str(), (folder + "/tokenizer.bin").c_str(), 2) != 0) {
        std::fprintf(stderr, "lumo: the test models in %s do not load\n", folder.c_str());
        return 1;
    }
    bench_front_end(model);
    bench_encode(model);
    bench_decode_step(model);
    return 0;
}
