/*
 * Keeps one recurrent model session and feeds it one audio window per call. The constructor sizes
 * the input buffer, sets up the runtime handles and then opens the session, which needs those
 * handles. Each prediction joins the saved context to the new window, wraps the member buffers as
 * tensors, runs the session and checks both outputs. State and context move on together after that
 * check, so a failed call leaves the recurrence where it was. Calls must therefore come in the
 * order of the audio, one at a time.
 */
#include "silero_vad.h"

#include "debug-utils.h"
#include "ort-utils.h"

#include <algorithm>
#include <cstdio>

// The member initialisers run in the header's declaration order, so the window size is ready when
// the effective size is computed from it. For 32 ms at 16000 Hz that is 32 * 16000 / 1000 = 512
// samples, and 512 + 64 = 576 with the context.
SileroVad::SileroVad(int32_t sample_rate, int32_t window_length_ms, float threshold, const unsigned char *model,
                     size_t model_size)
    : window_size_samples_(window_length_ms * sample_rate / 1000),
      effective_window_size_(window_size_samples_ + static_cast<int32_t>(kContextSize)), sr_per_ms_(sample_rate / 1000),
      sr_(sample_rate), threshold_(threshold)
{
    // A negative size would turn into a huge size_t, so it is clamped to 0 here; predict() then
    // refuses a window that is not positive.
    input_.resize(static_cast<size_t>(std::max(effective_window_size_, 0)));
    input_node_dims_ = {1, effective_window_size_};
    init_onnx_env();
    if (ort_api_)
        ort_session_from_memory(ort_api_, env_, session_options_, model, model_size, &session_);
}

// Each handle is tested on its own because set-up goes on after a failed step and may leave some
// of them null.
SileroVad::~SileroVad()
{
    // The handles are all created through the API table, so without it there is nothing to
    // release.
    if (!ort_api_)
        return;
    if (session_)
        ort_api_->ReleaseSession(session_);
    if (session_options_)
        ort_api_->ReleaseSessionOptions(session_options_);
    if (env_)
        ort_api_->ReleaseEnv(env_);
    if (memory_info_)
        ort_api_->ReleaseMemoryInfo(memory_info_);
}

void SileroVad::init_onnx_env()
{
    // Each step is tried even when an earlier one failed; a failure is logged and released.
    const auto check = [this](OrtStatus *status) {
        if (!status)
            return;
        LUMO_LOG("ORT Error: %s", ort_api_->GetErrorMessage(status));
        ort_api_->ReleaseStatus(status);
    };
    // GetApi() returns null when the runtime is older than the requested API version, and nothing
    // else can be called then.
    ort_api_ = OrtGetApiBase()->GetApi(23);
    if (!ort_api_) {
        LUMO_LOG("ORT Error: %s", "the runtime does not offer API version 23");
        return;
    }
    check(ort_create_env(ort_api_, ORT_LOGGING_LEVEL_WARNING, "SileroVAD", &env_));
    check(ort_api_->CreateSessionOptions(&session_options_));
    if (session_options_) {
        check(ort_api_->SetIntraOpNumThreads(session_options_, 1));
        check(ort_api_->SetInterOpNumThreads(session_options_, 1));
        check(ort_api_->SetSessionGraphOptimizationLevel(session_options_, ORT_ENABLE_ALL));
    }
    check(ort_api_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory_info_));
}

void SileroVad::predict(const std::vector<float> &chunk, float *probability, int32_t *verdict)
{
    if (!ort_api_ || !session_ || !memory_info_) {
        LUMO_LOG("Silero model session not available");
        return;
    }
    // The sign test comes first, so the cast to size_t sees a positive number and the copies below
    // fill the buffer exactly.
    if (window_size_samples_ <= 0 || chunk.size() != static_cast<size_t>(window_size_samples_)) {
        LUMO_LOG("Chunk of %zu samples, expected %d", chunk.size(), window_size_samples_);
        return;
    }

    // 1. Context, then the new window.
    input_.resize(static_cast<size_t>(effective_window_size_));
    std::copy(context_.begin(), context_.end(), input_.begin());
    std::copy(chunk.begin(), chunk.end(), input_.begin() + kContextSize);

    // 2. Tensors over the runner's own buffers.
    OrtValue *input_tensor = nullptr;
    OrtValue *state_tensor = nullptr;
    OrtValue *sr_tensor = nullptr;
    // The tensor borrows the buffer instead of copying it, so input_ must not be resized or freed
    // until the tensor is released. The length is in bytes: 576 floats are 2304.
    if (OrtStatus *status = ort_api_->CreateTensorWithDataAsOrtValue(
            memory_info_, input_.data(), input_.size() * sizeof(float), input_node_dims_.data(),
            input_node_dims_.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input_tensor)) {
        fprintf(stderr, "CreateTensorWithDataAsOrtValue (input) failed: %s\n", ort_api_->GetErrorMessage(status));
        ort_api_->ReleaseStatus(status);
        return;
    }
    // From here on each failure path also releases the tensors made before it.
    if (OrtStatus *status = ort_api_->CreateTensorWithDataAsOrtValue(
            memory_info_, state_.data(), state_.size() * sizeof(float), state_node_dims_.data(),
            state_node_dims_.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &state_tensor)) {
        fprintf(stderr, "CreateTensorWithDataAsOrtValue (state) failed: %s\n", ort_api_->GetErrorMessage(status));
        ort_api_->ReleaseStatus(status);
        ort_api_->ReleaseValue(input_tensor);
        return;
    }
    // A null shape of rank 0 makes this a scalar.
    if (OrtStatus *status = ort_api_->CreateTensorWithDataAsOrtValue(memory_info_, &sr_, sizeof(sr_), nullptr, 0,
                                                                     ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &sr_tensor)) {
        fprintf(stderr, "CreateTensorWithDataAsOrtValue (sr) failed: %s\n", ort_api_->GetErrorMessage(status));
        ort_api_->ReleaseStatus(status);
        ort_api_->ReleaseValue(state_tensor);
        ort_api_->ReleaseValue(input_tensor);
        return;
    }

    // 3. One run.
    const OrtValue *inputs[3] = {input_tensor, state_tensor, sr_tensor};
    // Null entries ask Run() to allocate the outputs, which this function then has to release.
    OrtValue *outputs[2] = {nullptr, nullptr};
    if (OrtStatus *status = ort_api_->Run(session_, nullptr, input_node_names_.data(), inputs, 3,
                                          output_node_names_.data(), 2, outputs)) {
        fprintf(stderr, "Run failed: %s\n", ort_api_->GetErrorMessage(status));
        ort_api_->ReleaseStatus(status);
        ort_api_->ReleaseValue(sr_tensor);
        ort_api_->ReleaseValue(state_tensor);
        ort_api_->ReleaseValue(input_tensor);
        return;
    }

    // 4.-6. Probability, next state, next context. An output of the wrong size is a failure, not
    // a read past its buffer.
    bool ok = true;
    float speech_probability = 0.0f;
    // The shape info is released whether or not the count succeeded; a returned status belongs to
    // the caller.
    const auto element_count = [this](OrtValue *value, size_t *count) -> OrtStatus * {
        OrtTensorTypeAndShapeInfo *info = nullptr;
        if (OrtStatus *status = ort_api_->GetTensorTypeAndShape(value, &info))
            return status;
        OrtStatus *status = ort_api_->GetTensorShapeElementCount(info, count);
        ort_api_->ReleaseTensorTypeAndShapeInfo(info);
        return status;
    };
    const auto fail = [this, &ok](OrtStatus *status) {
        ok = false;
        LUMO_LOG("ORT Error: %s", ort_api_->GetErrorMessage(status));
        ort_api_->ReleaseStatus(status);
    };
    size_t output_count = 0;
    size_t state_count = 0;
    float *output_data = nullptr;
    float *state_data = nullptr;
    if (OrtStatus *status = element_count(outputs[0], &output_count))
        fail(status);
    else if (OrtStatus *status = ort_api_->GetTensorMutableData(outputs[0], reinterpret_cast<void **>(&output_data)))
        fail(status);
    if (OrtStatus *status = element_count(outputs[1], &state_count))
        fail(status);
    else if (OrtStatus *status = ort_api_->GetTensorMutableData(outputs[1], reinterpret_cast<void **>(&state_data)))
        fail(status);
    // The copy below reads exactly kStateSize floats, so the state count must match it, while
    // extra probability values are tolerated.
    if (ok && (output_count < 1 || state_count != kStateSize || !output_data || !state_data)) {
        ok = false;
        LUMO_LOG("ORT Error: outputs of %zu and %zu values, expected 1 and %zu", output_count, state_count, kStateSize);
    }
    if (ok) {
        speech_probability = output_data[0];
        std::copy(state_data, state_data + kStateSize, state_.begin());
        // The tail of the input is elements 512 to 575, which are samples 448 to 511 of this
        // chunk.
        std::copy(input_.end() - kContextSize, input_.end(), context_.begin());
    }

    // 7. Results, then the tensors.
    if (ok) {
        if (probability)
            *probability = speech_probability;
        // The threshold itself counts as speech: 0.5 against a threshold of 0.5 gives 1.
        if (verdict)
            *verdict = speech_probability >= threshold_ ? 1 : 0;
    }
    for (OrtValue *value : outputs)
        if (value)
            ort_api_->ReleaseValue(value);
    ort_api_->ReleaseValue(sr_tensor);
    ort_api_->ReleaseValue(state_tensor);
    ort_api_->ReleaseValue(input_tensor);
}
