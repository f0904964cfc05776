#pragma once

// The state of one segment being transcribed by a LumoStreamingModel: the front end's carried
// buffers, the feature frames, the encoder memory and the decoder's key/value caches.
//
// Owned by its user; the model does not guard it, so one call at a time may work on a state.
// Every array holds exactly the count its length field gives (see each field).

#include "lumo-streaming-config.h"

#include <cstdint>
#include <vector>

struct LumoStreamingState {
    // Samples the front end carries from one chunk to the next: always kSampleBufferSize values.
    static constexpr int kSampleBufferSize = 79;

    std::vector<float> sample_buffer;
    int64_t sample_len = 0;
    std::vector<float> conv1_buffer; // d_model_frontend x 4
    std::vector<float> conv2_buffer; // c1 x 4
    int64_t frame_count = 0;
    std::vector<float> features; // total_features x encoder_dim, frame after frame
    int32_t total_features = 0;
    int32_t encoder_frames_emitted = 0;
    int64_t pos_offset = 0;
    std::vector<float> memory; // memory_len x decoder_dim
    int32_t memory_len = 0;
    std::vector<float> k_self; // depth x 1 x nheads x self_len x head_dim
    std::vector<float> v_self;
    int32_t self_len = 0;
    std::vector<float> k_cross; // depth x 1 x nheads x cross_len x head_dim
    std::vector<float> v_cross;
    int32_t cross_len = 0;
    bool cross_kv_valid = false;

    // Starts a new segment for `config`: zeroed carried buffers sized from it, every count 0,
    // every other array empty, the cross-attention keys and values invalid.
    void reset(const LumoStreamingConfig &config);
};
