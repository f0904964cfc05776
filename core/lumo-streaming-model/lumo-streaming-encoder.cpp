// The streaming front end (audio chunks to feature frames) and encoder (stable feature frames to
// encoder memory) of LumoStreamingModel.
//
// A feature frame is stable once total_lookahead later frames exist, or at once on the final call
// of a segment. Each encode passes the encoder a window that starts 16 x depth frames before the
// first new stable frame (the left context) and ends at the last feature frame, and keeps the
// output frames of the new stable frames only; the adapter turns those into memory frames.
//
// Every output is checked against the configuration before it is copied; a mismatch fails the
// call (-1) with the state as it was before the run.

#include "lumo-streaming-model.h"

#include "debug-utils.h"
#include "lumo-ort-tensors.h"
#include "ort-utils.h"

#include <algorithm>
#include <array>

namespace {

// Encoder frames of left context per layer; encode multiplies it by config.depth, so a depth of 2
// gives 32 frames.
constexpr int kLeftContextPerLayer = 16;

} // namespace

// The front-end model keeps nothing between runs: the sample tail, both convolution buffers and
// the counters go in as inputs and come back as outputs, which replace them in the state. Bad
// arguments, an unready state and a failed run give 1; a tensor that cannot be built or does not
// match gives -1.
int LumoStreamingModel::process_audio_chunk(LumoStreamingState *state, const float *samples, size_t count,
                                            int *new_frames)
{
    if (!state) {
        LUMO_LOG("State is null\n");
        return 1;
    }
    // A null pointer is accepted together with a count of 0, which then counts as an empty chunk.
    if (!samples && count > 0) {
        LUMO_LOG("Audio chunk is null but chunk_len > 0\n");
        return 1;
    }
    // An empty chunk succeeds before the lock and the session check, so it works even when no
    // model is loaded.
    if (count == 0) {
        if (new_frames)
            *new_frames = 0;
        return 0;
    }

    // Held until return, so the run and the copy back into the state form one step for other
    // threads using this model.
    std::lock_guard lock(mutex);
    if (!frontend_session || !memory_info) {
        LUMO_LOG("Error: frontend_session is nullptr");
        return 1;
    }
    // Clamping at 0 keeps a negative size from turning into a huge size_t. The factor 4 is the
    // last dimension of the buffer shapes below: a d_model_frontend of 320 means 1280 floats.
    const size_t conv1_count = static_cast<size_t>(std::max(config.d_model_frontend, 0)) * 4;
    const size_t conv2_count = static_cast<size_t>(std::max(config.c1, 0)) * 4;
    // The tensors below take their shapes from the configuration but their memory from the state.
    // Buffers of another size, as in a state reset before the model was loaded, would let the
    // runtime read past their end.
    if (state->sample_buffer.size() != LumoStreamingState::kSampleBufferSize ||
        state->conv1_buffer.size() != conv1_count || state->conv2_buffer.size() != conv2_count) {
        LUMO_LOG("State does not match the model configuration; reset it first\n");
        return 1;
    }

    // The tensor call takes a non-const pointer and does not copy, so the samples get writable
    // storage here that has to live until the run is over.
    std::vector<float> chunk(samples, samples + count);
    const std::array<int64_t, 2> chunk_shape{1, static_cast<int64_t>(count)};
    const std::array<int64_t, 2> sample_shape{1, LumoStreamingState::kSampleBufferSize};
    const std::array<int64_t, 1> scalar_shape{1};
    const std::array<int64_t, 3> conv1_shape{1, config.d_model_frontend, 4};
    const std::array<int64_t, 3> conv2_shape{1, config.c1, 4};

    // Must equal the number of names listed next. Split weights take the slots after it, so three
    // weights fill slots 6 to 8 and the run gets nine inputs.
    const size_t fixed_inputs = 6;
    std::vector<const char *> input_names{"audio_chunk",  "sample_buffer", "sample_len",
                                          "conv1_buffer", "conv2_buffer",  "frame_count"};
    OrtValues inputs(ort_api, fixed_inputs + frontend_split_weights.size());
    // Wraps existing memory without copying it. Each name in input_names must stand at the same
    // index as its tensor, because the run pairs them by position.
    const auto make = [&](size_t index, void *data, size_t bytes, const int64_t *shape, size_t rank,
                          ONNXTensorElementDataType type) {
        return LUMO_ORT_OK(ort_api, ort_api->CreateTensorWithDataAsOrtValue(memory_info, data, bytes, shape, rank, type,
                                                                            &inputs[index]));
    };
    constexpr auto kFloat = ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
    constexpr auto kInt64 = ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
    bool made = make(0, chunk.data(), chunk.size() * sizeof(float), chunk_shape.data(), 2, kFloat) &&
                make(1, state->sample_buffer.data(), state->sample_buffer.size() * sizeof(float), sample_shape.data(),
                     2, kFloat) &&
                make(2, &state->sample_len, sizeof(int64_t), scalar_shape.data(), 1, kInt64) &&
                make(3, state->conv1_buffer.data(), conv1_count * sizeof(float), conv1_shape.data(), 3, kFloat) &&
                make(4, state->conv2_buffer.data(), conv2_count * sizeof(float), conv2_shape.data(), 3, kFloat) &&
                make(5, &state->frame_count, sizeof(int64_t), scalar_shape.data(), 1, kInt64);
    // The name pointers stay valid because the weight list is not changed during a run. The list
    // is empty for an unsplit front end, and the loop then adds nothing.
    for (size_t i = 0; made && i < frontend_split_weights.size(); ++i) {
        auto &weight = frontend_split_weights[i];
        input_names.push_back(weight.name.c_str());
        made = make(fixed_inputs + i, weight.data.data(), weight.data.size() * sizeof(float), weight.shape.data(),
                    weight.shape.size(), kFloat);
    }
    if (!made)
        return -1;

    // The order fixes the meaning of out[0] to out[5] below; a change here has to be carried
    // through every index.
    static constexpr std::array<const char *, 6> kOutputNames{
        "features", "sample_buffer_out", "sample_len_out", "conv1_buffer_out", "conv2_buffer_out", "frame_count_out"};
    OrtValues outputs(ort_api, kOutputNames.size());
    const bool ran = LUMO_ORT_OK(ort_api, ort_run(ort_api, frontend_session, input_names.data(), inputs.inputs(),
                                                  inputs.size(), kOutputNames.data(), kOutputNames.size(),
                                                  outputs.data(), "frontend_session", log_ort_run));
    // The input tensors only borrow the chunk and the state's buffers, so they are dropped before
    // those buffers are rewritten.
    inputs.release();
    if (!ran)
        return 1;

    std::array<LumoTensor, 6> out;
    for (size_t i = 0; i < out.size(); ++i) {
        if (!LUMO_READ_TENSOR(ort_api, outputs[i], &out[i]))
            return -1;
    }
    // features is [1, T, encoder_dim]; T may be 0.
    const int64_t frames = out[0].dims.size() == 3 && out[0].dims[0] == 1 ? out[0].dims[1] : -1;
    size_t feature_count = 0;
    // The value -1 marks a wrong rank or batch size and is tested first, so the size product never
    // sees it. The total is added in 64 bits: 2147483600 frames plus 100 would not fit the int32
    // counter and is refused instead of wrapping.
    if (frames < 0 || out[0].dim(2) != config.encoder_dim ||
        !lumo_checked_count({frames, config.encoder_dim}, &feature_count) ||
        !LUMO_EXPECT_TENSOR(out[0], "features", kFloat, feature_count) ||
        static_cast<int64_t>(state->total_features) + frames > INT32_MAX) {
        LUMO_LOG("Model output features has shape %s, expected [1, T, %d]", lumo_shape_text(out[0].dims).c_str(),
                 config.encoder_dim);
        return -1;
    }
    // The remaining outputs are checked before the first write to the state, so a mismatch in the
    // last one cannot leave it half updated.
    if (!LUMO_EXPECT_TENSOR(out[1], "sample_buffer_out", kFloat, LumoStreamingState::kSampleBufferSize) ||
        !LUMO_EXPECT_TENSOR(out[2], "sample_len_out", kInt64, 1) ||
        !LUMO_EXPECT_TENSOR(out[3], "conv1_buffer_out", kFloat, conv1_count) ||
        !LUMO_EXPECT_TENSOR(out[4], "conv2_buffer_out", kFloat, conv2_count) ||
        !LUMO_EXPECT_TENSOR(out[5], "frame_count_out", kInt64, 1))
        return -1;

    // A short chunk may complete no frame. The carried buffers are still replaced below, because
    // they hold the audio that the next chunk continues from.
    if (frames > 0) {
        state->features.insert(state->features.end(), out[0].floats(), out[0].floats() + feature_count);
        state->total_features += static_cast<int32_t>(frames);
    }
    std::copy_n(out[1].floats(), LumoStreamingState::kSampleBufferSize, state->sample_buffer.begin());
    state->sample_len = out[2].int64s()[0];
    std::copy_n(out[3].floats(), conv1_count, state->conv1_buffer.begin());
    std::copy_n(out[4].floats(), conv2_count, state->conv2_buffer.begin());
    state->frame_count = out[5].int64s()[0];
    if (new_frames)
        *new_frames = static_cast<int>(frames);
    return 0;
}

// Turns the newly stable frames into memory in two runs, encoder then adapter. The state is
// written only after both have succeeded, so a failed call can be repeated with the same frames.
int LumoStreamingModel::encode(LumoStreamingState *state, bool is_final, int *new_frames)
{
    if (!state) {
        LUMO_LOG("State is null\n");
        return 1;
    }
    if (log_ort_run) {
        LUMO_LOG("streaming encode: total_features=%d, encoder_frames_emitted=%d, memory_len=%d, is_final=%d",
                 state->total_features, state->encoder_frames_emitted, state->memory_len, is_final ? 1 : 0);
    }
    if (state->total_features == 0) {
        if (new_frames)
            *new_frames = 0;
        return 0;
    }

    // With 70 features and a lookahead of 8, 62 frames are stable, or 70 on the final call. The
    // clamp covers the start of a segment, when fewer frames exist than the lookahead.
    const int32_t stable =
        is_final ? state->total_features : std::max(state->total_features - config.total_lookahead, 0);
    const int32_t count = stable - state->encoder_frames_emitted;
    if (log_ort_run)
        LUMO_LOG("streaming encode: stable_count=%d, new_frames=%d", stable, count);
    // The count can be negative: after a final call has emitted all 70 frames, a non-final call
    // finds only 62 stable, giving -8. Nothing is taken back.
    if (count <= 0) {
        if (new_frames)
            *new_frames = 0;
        return 0;
    }
    // The example continues with a depth of 2 and 50 frames emitted: the context is 32, the window
    // starts at 18 and holds 52 frames. The subtraction is done in 64 bits and clamped, so early
    // windows start at frame 0.
    const int64_t left_context = static_cast<int64_t>(kLeftContextPerLayer) * config.depth;
    const int32_t window_start =
        static_cast<int32_t>(std::max<int64_t>(state->encoder_frames_emitted - left_context, 0));
    const int32_t window = state->total_features - window_start;
    if (log_ort_run)
        LUMO_LOG("streaming encode: window_start=%d, window_size=%d", window_start, window);

    const size_t frame_width = static_cast<size_t>(config.encoder_dim);
    // The window pointer below is computed from absolute frame numbers, so the buffer must hold
    // every frame since the segment began. Trimming old features would need an offset here.
    if (config.encoder_dim < 1 || state->features.size() != static_cast<size_t>(state->total_features) * frame_width) {
        LUMO_LOG("State does not match the model configuration; reset it first\n");
        return 1;
    }

    // The state is read above without the lock because the caller serialises it; the mutex covers
    // the sessions.
    std::lock_guard lock(mutex);
    if (!encoder_session || !adapter_session || !memory_info) {
        LUMO_LOG("Error: encoder_session is nullptr");
        return 1;
    }

    constexpr auto kFloat = ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
    const std::array<int64_t, 3> window_shape{1, window, config.encoder_dim};
    // The tensor points straight into state->features, which must not grow or move while the
    // tensor is alive.
    OrtValues encoder_input(ort_api, 1);
    if (!LUMO_ORT_OK(ort_api, ort_api->CreateTensorWithDataAsOrtValue(
                                  memory_info, state->features.data() + window_start * frame_width,
                                  static_cast<size_t>(window) * frame_width * sizeof(float), window_shape.data(),
                                  window_shape.size(), kFloat, &encoder_input[0])))
        return -1;
    const char *encoder_input_name = "features";
    const char *encoder_output_name = "encoded";
    OrtValues encoded(ort_api, 1);
    const bool encoder_ran =
        LUMO_ORT_OK(ort_api, ort_run(ort_api, encoder_session, &encoder_input_name, encoder_input.inputs(), 1,
                                     &encoder_output_name, 1, encoded.data(), "encoder_session", log_ort_run));
    encoder_input.release();
    if (!encoder_ran)
        return 1;

    LumoTensor encoder_output;
    if (!LUMO_READ_TENSOR(ort_api, encoded[0], &encoder_output))
        return -1;
    // The rank is settled first, so that a negative value stops the next condition before it
    // indexes dims.
    const int64_t output_frames = encoder_output.dims.size() == 3 ? encoder_output.dims[1] : -1;
    size_t output_count = 0;
    if (output_frames < 0 || encoder_output.dims[0] != 1 || encoder_output.dims[2] != config.encoder_dim ||
        !lumo_checked_count({output_frames, config.encoder_dim}, &output_count) ||
        !LUMO_EXPECT_TENSOR(encoder_output, "encoded", kFloat, output_count)) {
        LUMO_LOG("Model output encoded has shape %s, expected [1, W, %d]", lumo_shape_text(encoder_output.dims).c_str(),
                 config.encoder_dim);
        return -1;
    }
    // Position of the first new frame inside the window. In the example it is 50 - 18 = 32, so
    // rows 32 to 43 are kept, the 32 before them are context and the last 8 are not stable yet.
    const int32_t start = state->encoder_frames_emitted - window_start;
    // The encoder may return another number of frames than it was given, so the wanted rows are
    // checked against the real output before they are copied.
    if (start < 0 || start + static_cast<int64_t>(count) > output_frames) {
        LUMO_LOG("Encoder window misaligned: start_idx=%d, new_frames=%d, total=%d", start, count,
                 static_cast<int>(output_frames));
        return 1;
    }
    // Copying the rows lets the whole encoder output be freed before the adapter runs, and gives
    // the adapter one contiguous block.
    std::vector<float> stable_frames(encoder_output.floats() + start * frame_width,
                                     encoder_output.floats() + (start + count) * frame_width);
    encoded.release();

    const std::array<int64_t, 3> stable_shape{1, count, config.encoder_dim};
    const std::array<int64_t, 1> offset_shape{1};
    OrtValues adapter_inputs(ort_api, 2);
    // The offset tensor borrows state->pos_offset, which therefore may only advance after the
    // adapter has run.
    if (!LUMO_ORT_OK(ort_api, ort_api->CreateTensorWithDataAsOrtValue(
                                  memory_info, stable_frames.data(), stable_frames.size() * sizeof(float),
                                  stable_shape.data(), stable_shape.size(), kFloat, &adapter_inputs[0])) ||
        !LUMO_ORT_OK(ort_api, ort_api->CreateTensorWithDataAsOrtValue(
                                  memory_info, &state->pos_offset, sizeof(int64_t), offset_shape.data(),
                                  offset_shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &adapter_inputs[1])))
        return -1;
    const std::array<const char *, 2> adapter_input_names{"encoded", "pos_offset"};
    const char *adapter_output_name = "memory";
    OrtValues memory(ort_api, 1);
    const bool adapter_ran =
        LUMO_ORT_OK(ort_api, ort_run(ort_api, adapter_session, adapter_input_names.data(), adapter_inputs.inputs(), 2,
                                     &adapter_output_name, 1, memory.data(), "adapter_session", log_ort_run));
    adapter_inputs.release();
    if (!adapter_ran)
        return 1;

    LumoTensor adapter_output;
    size_t memory_count = 0;
    if (!LUMO_READ_TENSOR(ort_api, memory[0], &adapter_output))
        return -1;
    // One memory row of decoder_dim values is required for each encoder frame passed in; otherwise
    // memory_len would no longer match the size of the memory.
    if (!lumo_checked_count({count, config.decoder_dim}, &memory_count) ||
        !LUMO_EXPECT_TENSOR(adapter_output, "memory", kFloat, memory_count))
        return -1;
    state->memory.insert(state->memory.end(), adapter_output.floats(), adapter_output.floats() + memory_count);
    state->memory_len += count;
    if (log_ort_run)
        LUMO_LOG("streaming encode: memory_len_after=%d", state->memory_len);

    // The cross-attention keys and values are projected from the whole memory, so those computed
    // before this append no longer cover it.
    state->cross_kv_valid = false;
    // These counters move together with memory_len: the next call starts its new frames at the
    // first one and its positions at the second.
    state->encoder_frames_emitted = stable;
    state->pos_offset += count;
    if (new_frames)
        *new_frames = count;
    return 0;
}
