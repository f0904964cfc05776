#pragma once

// The live-preview transcriber's streaming speech model over ONNX Runtime: a front end (audio to
// feature frames), an encoder and an adapter (stable feature frames to encoder memory), a
// cross-attention key/value projection of the memory and a decoder with self-attention caches,
// plus the byte-level tokenizer of its folder and the configuration record.
//
// Use:
//   LumoStreamingModel model(false, {}, "");
//   if (model.load(folder, tokenizer_path, architecture) != 0) ...   // once
//   LumoStreamingState state;
//   state.reset(model.config);                     // at the start of every segment
//   model.process_audio_chunk(&state, samples, 1280, nullptr);   // 16 kHz mono, per chunk
//   model.encode(&state, is_final, nullptr);
//   model.decoder_reset(&state);
//   int *tokens = nullptr; int count = 0;
//   model.decode_full(&state, nullptr, 0, &tokens, &count, nullptr);  // free(tokens) afterwards
//   std::string text = model.tokens_to_text(...);
//
// Results are 0 on success and non-zero on failure, with the reason written as a library log
// line. load and load_from_memory raise only when the tokenizer cannot be read.
//
// Threads: construction, loading, replace_decoder_kv_from_path and create_state happen before
// use, from the single owner. process_audio_chunk, encode, decode_step, decode_tokens and
// decode_full may be called from several threads on different states: they hold the model's
// mutex for their ONNX Runtime work. compute_cross_kv and run_decoder_with_cross_kv take no lock
// and are meant to run inside those calls. A state is the caller's to serialise.
//
// Model outputs are checked against the configuration before any value is copied: a model that
// does not match its configuration makes the call fail with a log line naming the output, and
// is never read past the end of what ONNX Runtime returned.

#include "lumo-streaming-config.h"
#include "lumo-streaming-state.h"
#include "token-biaser.h"

#include <onnxruntime_c_api.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BinTokenizer;
struct LumoOrtAllocator;

// One weight of a split front end: a named tensor computed once at load by the weights model and
// handed to every front-end run.
struct FrontendSplitWeight {
    std::string name;
    std::vector<int64_t> shape; // outermost first
    std::vector<float> data;    // the product of `shape` values (1 for no dimensions)
};

// Appends the named execution providers (normalised names, see ort_parse_provider_names) to
// `options`, with `coreml_cache_dir` as CoreML's model cache folder when it is not empty. An empty
// list does nothing. A failure is logged as "ORT Error: ..."; providers appended before it stay.
void ort_configure_execution_providers(const OrtApi *api, OrtSessionOptions *options,
                                       const std::vector<std::string> &providers, const std::string &coreml_cache_dir);

class LumoStreamingModel {
public:
    // Creates the ONNX Runtime environment, CPU memory description, allocator and session options
    // (single-threaded on request, set up for ".ort" files, with the given providers). Never
    // fails: a failing ONNX Runtime call is logged and construction goes on; load then fails.
    LumoStreamingModel(bool log_ort_run, const std::vector<std::string> &ort_providers,
                       const std::string &coreml_cache_dir);
    ~LumoStreamingModel();

    LumoStreamingModel(const LumoStreamingModel &) = delete;
    LumoStreamingModel &operator=(const LumoStreamingModel &) = delete;

    // Configuration. load_config reads the file at `path` (1 when it cannot be read or is
    // empty, `config` untouched); load_config_from_string scans `text` into `config` and checks
    // it (1 when a size is not positive or a number does not fit; the values stay in `config`).
    int load_config(const char *path);
    int load_config_from_string(const std::string &text);

    // Loads every part from `model_dir` ("streaming_config.json", "frontend.ort" or the split
    // "frontend.model.ort" + "frontend.weights.ort", "encoder.ort", "adapter.ort", "cross_kv.ort",
    // "decoder_kv.ort") and the tokenizer from `tokenizer_path`. 0 on success, 1 for a null
    // folder, -1 for a failed step (the parts loaded so far stay, released with the model). The
    // architecture is not used. Call once.
    int load(const char *model_dir, const char *tokenizer_path, int model_arch);

    // The same from caller buffers. The five model buffers are used in place by ONNX Runtime and
    // must stay valid and unchanged until the model is destroyed; the tokenizer and front-end
    // weights buffers are copied. The front end is split when `frontend_weights` is non-null and
    // `frontend_weights_size` non-zero.
    int load_from_memory(const uint8_t *frontend, size_t frontend_size, const uint8_t *encoder, size_t encoder_size,
                         const uint8_t *adapter, size_t adapter_size, const uint8_t *cross_kv, size_t cross_kv_size,
                         const uint8_t *decoder_kv, size_t decoder_kv_size, const uint8_t *tokenizer_data,
                         size_t tokenizer_size, const LumoStreamingConfig &config, int model_arch,
                         const uint8_t *frontend_weights, size_t frontend_weights_size);

    // Exchanges the decoder for the one at `path` (the one with cross-attention outputs). -1, with
    // no decoder left, when it cannot be created.
    int replace_decoder_kv_from_path(const char *path);

    // Fill frontend_split_weights from a weights model (a model without inputs whose outputs are
    // the weights). 0 on success.
    int load_frontend_split_weights_from_path(const char *path);
    int load_frontend_split_weights_from_memory(const uint8_t *data, size_t size);
    int collect_frontend_split_weights(OrtSession *weights_session);

    // A new state, reset for `config`; the caller owns it.
    LumoStreamingState *create_state();

    // Runs the front end on `count` samples (16 kHz mono) and appends the new feature frames to
    // the state; *new_frames (when not null) receives their number.
    int process_audio_chunk(LumoStreamingState *state, const float *samples, size_t count, int *new_frames);
    // Encodes the feature frames that became stable (all of them when `is_final`) and appends
    // their memory frames; *new_frames (when not null) receives their number.
    int encode(LumoStreamingState *state, bool is_final, int *new_frames);

    // Projects the whole memory into the cross-attention keys and values. No lock.
    int compute_cross_kv(LumoStreamingState *state);
    // Runs the decoder on `tokens` against the carried caches, which grow by their number;
    // `logits` receives tokens.size() x vocab_size values. No lock.
    int run_decoder_with_cross_kv(LumoStreamingState *state, const std::vector<int64_t> &tokens,
                                  std::vector<float> &logits);
    // One token, or n tokens in one run; `logits` receives vocab_size values per token. With an
    // empty memory every row is 0 except 1 at eos_id.
    int decode_step(LumoStreamingState *state, int token, float *logits);
    int decode_tokens(LumoStreamingState *state, const int *tokens, int n, float *logits);
    // Decodes the segment after decoder_reset: verifies the candidate tokens (may be null) in one
    // run, keeps the longest prefix the model agrees with and continues greedily to eos_id or
    // the token limit. *out_tokens receives a malloc'ed array the caller frees (null when no
    // token was decoded) and *out_count its length; neither includes bos_id or eos_id. On failure
    // the out pointers are left as they were. `biaser` may be null.
    int decode_full(LumoStreamingState *state, const int *candidate_tokens, int candidate_count, int **out_tokens,
                    int *out_count, TokenBiaser *biaser);
    // Empties the self-attention caches; the memory and its cross keys and values stay.
    void decoder_reset(LumoStreamingState *state);
    // The tokenizer's text of `ids` with special tokens left out; raises for an id outside the
    // vocabulary or an empty slot. Both conversions give nothing when no tokenizer is loaded.
    std::string tokens_to_text(const std::vector<int64_t> &ids);
    std::vector<int> text_to_tokens(const std::string &text);

    const OrtApi *ort_api = nullptr;
    OrtEnv *env = nullptr;
    OrtSessionOptions *session_options = nullptr;
    OrtMemoryInfo *memory_info = nullptr;
    LumoOrtAllocator *allocator = nullptr;
    OrtSession *frontend_session = nullptr;
    OrtSession *encoder_session = nullptr;
    OrtSession *adapter_session = nullptr;
    OrtSession *cross_kv_session = nullptr;
    OrtSession *decoder_kv_session = nullptr;
    BinTokenizer *tokenizer = nullptr;
    std::mutex mutex;
    LumoStreamingConfig config;

    // The mapped model file of each session (address and byte length), null and 0 when the
    // session came from a caller buffer or does not exist. Unmapped after the session is released.
    const char *frontend_data = nullptr;
    size_t frontend_size = 0;
    const char *encoder_data = nullptr;
    size_t encoder_size = 0;
    const char *adapter_data = nullptr;
    size_t adapter_size = 0;
    const char *cross_kv_data = nullptr;
    size_t cross_kv_size = 0;
    const char *decoder_kv_data = nullptr;
    size_t decoder_kv_size = 0;

    bool log_ort_run = false;

    // Cross-attention weights of decoders that provide them ("cross_attentions.<layer>"
    // outputs), appended by every decoder run; read and cleared by the transcriber.
    std::vector<float> cross_attentions;
    int32_t cross_attention_heads = 0;
    int32_t cross_attention_frames = 0;
    int32_t cross_attention_count = 0;

    std::vector<FrontendSplitWeight> frontend_split_weights;

private:
    int create_session_from_path(const std::string &path, const char *name, OrtSession **session, const char **data,
                                 size_t *size);
    int create_session_from_memory(const uint8_t *data, size_t size, const char *name, OrtSession **session);
    void release_session(OrtSession **session, const char **data, size_t *size);
    int pick(float *row, TokenBiaser *biaser) const;
};
