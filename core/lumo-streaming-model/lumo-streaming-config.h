#pragma once

// The dimensions, special token ids, look-ahead and token ceiling of a streaming model, read from
// the model folder's "streaming_config.json" by LumoStreamingModel::load_config (the scanner
// lives beside those members, in lumo-streaming-config.cpp).

#include <cstdint>

struct LumoStreamingConfig {
    int32_t encoder_dim = 0;      // values of one feature frame and of one encoder output frame
    int32_t decoder_dim = 0;      // values of one encoder memory frame (the adapter's output)
    int32_t depth = 0;            // decoder layers; 16 x depth frames of encoder left context
    int32_t nheads = 0;           // attention heads of the key/value tensors
    int32_t head_dim = 0;         // values of one head
    int32_t vocab_size = 0;       // logits per decoded token
    int32_t bos_id = 0;           // token that starts every decoding
    int32_t eos_id = 0;           // token that ends a decoding
    int32_t frame_len = 0;        // kept; nothing reads it
    int32_t total_lookahead = 0;  // feature frames held back from the encoder until a final call
    int32_t d_model_frontend = 0; // channels of the front end's first carried convolution
    int32_t c1 = 0;               // channels of the front end's second carried convolution
    int32_t c2 = 0;               // kept; nothing reads it
    int32_t max_seq_len = 0;      // most tokens one decode_full call produces (448 when absent)
};

// Whether every size the model shapes a tensor or buffer with is positive (encoder_dim,
// decoder_dim, depth, nheads, head_dim, vocab_size, d_model_frontend, c1, max_seq_len) and the
// look-ahead is not negative. The token ids, frame_len and c2 are not judged.
bool lumo_streaming_config_is_valid(const LumoStreamingConfig &config);
