#pragma once

// SileroVad: the Silero voice-activity model run through ONNX Runtime, turning one window of
// 512 samples of 16 kHz audio into a speech probability between 0 and 1.
//
// The runner has its own ONNX Runtime environment ("SileroVAD", warning level), one intra-op
// and one inter-op thread and all graph optimisations, and a session over the model bytes
// (the embedded `silero_vad_onnx` unless other bytes are given). It is recurrent: each predict()
// feeds the model the previous call's "stateN" and, before the new 512 samples, the last 64
// samples of the previous call's input. Nothing resets state or context; they start as zeros.
//
// Model interface: inputs "input" (float [1, 576]), "state" (float [2, 1, 128]), "sr" (int64
// scalar, 16000); outputs "output" (the probability is its first element) and "stateN" (256
// floats).
//
// Failures are never raised: set-up failures are logged as "ORT Error: <text>" library log lines
// and the next step is still tried; a predict() that fails writes its reason to standard error
// and leaves its outputs unwritten.
//
// Thread safety: none of its own. predict() changes the runner's buffers, state and context, so
// all calls on one runner must be serialised by the caller (the voice activity detector holds
// its process-wide mutex around every call). With single-threaded sessions the inference runs
// on the calling thread. Construction and destruction must not overlap any other call.

#include "silero_vad_model.h"

#include <onnxruntime_c_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class SileroVad {
public:
    // `sample_rate` in Hz (16000), `window_length_ms` in milliseconds (32), `threshold` for the
    // verdict of predict() (0.5). `model` and `model_size` are the ORT-format (or ONNX) model
    // bytes; they must outlive the runner.
    SileroVad(int32_t sample_rate, int32_t window_length_ms, float threshold,
              const unsigned char *model = silero_vad_onnx, size_t model_size = silero_vad_onnx_len);
    ~SileroVad();

    SileroVad(const SileroVad &) = delete;
    SileroVad &operator=(const SileroVad &) = delete;

    // One inference over `chunk` (the window's samples; 512 of them). On success writes the
    // probability to `*probability` and the verdict (1 when probability >= threshold, else 0) to
    // `*verdict`, each when not null. On failure writes neither. A chunk of another length, or a
    // runner whose session was not created, fails with a library log line.
    void predict(const std::vector<float> &chunk, float *probability, int32_t *verdict);

private:
    void init_onnx_env();

    static constexpr size_t kContextSize = 64;
    static constexpr size_t kStateSize = 2 * 1 * 128;

    const OrtApi *ort_api_ = nullptr;
    OrtEnv *env_ = nullptr;
    OrtSessionOptions *session_options_ = nullptr;
    OrtSession *session_ = nullptr;
    OrtMemoryInfo *memory_info_ = nullptr;
    std::array<float, kContextSize> context_{};
    int32_t window_size_samples_ = 0;
    int32_t effective_window_size_ = 0;
    int32_t sr_per_ms_ = 0;
    std::array<const char *, 3> input_node_names_{"input", "state", "sr"};
    std::vector<float> input_;
    std::array<float, kStateSize> state_{};
    int64_t sr_ = 0;
    std::array<int64_t, 2> input_node_dims_{};
    std::array<int64_t, 3> state_node_dims_{2, 1, 128};
    std::array<const char *, 2> output_node_names_{"output", "stateN"};
    float threshold_ = 0.5f;
};
