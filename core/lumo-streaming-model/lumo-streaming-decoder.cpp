// The streaming decoder of LumoStreamingModel: the cross-attention projection of the memory, the
// decoder runs with carried self-attention caches, greedy and speculative decoding, and the
// tokenizer's text conversions.
//
// decode_full verifies the caller's candidate tokens (the tokens of the previous decoding of the
// same segment) in one decoder run over the start token and all candidates, keeps the longest
// prefix the model agrees with, and continues greedily from there, one single-token run per new
// token, until the end token or its token limit: min(max_seq_len, ceil(memory_len x 0.13)), that
// is 6.5 tokens for every 50 memory frames.
//
// Every output is checked against the configuration before it is copied, so a decoder that does
// not match its configuration fails the call (-1) instead of being read past its end. A failed
// decoder run anywhere in decode_full fails the whole call: it never returns a partial result.

#include "lumo-streaming-model.h"

#include "bin-tokenizer.h"
#include "debug-utils.h"
#include "lumo-ort-allocator.h"
#include "lumo-ort-tensors.h"
#include "ort-utils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr auto kFloat = ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;

// 6.5 tokens for each 50 memory frames, the ceiling taken, and no more than max_seq_len.
int token_limit(int32_t memory_len, int32_t max_seq_len)
{
    // Adding 99 before the integer division rounds up: 50 frames give (650 + 99) / 100 = 7 and 1
    // frame gives 112 / 100 = 1. The product is taken in 64 bits so that a large memory_len cannot
    // overflow it.
    const int64_t by_memory = (static_cast<int64_t>(memory_len) * 13 + 99) / 100;
    return static_cast<int>(std::min<int64_t>(max_seq_len, by_memory));
}

// The count of a [depth, 1, nheads, length, head_dim] key/value tensor.
bool kv_count(const LumoStreamingConfig &config, int64_t length, size_t *count)
{
    // The batch dimension of 1 is left out because it does not change the product. A length of 0,
    // as after decoder_reset, gives a count of 0.
    return lumo_checked_count({config.depth, config.nheads, length, config.head_dim}, count);
}

// Whether `tensor` is a [depth, 1, nheads, L, head_dim] float tensor; *length receives L.
bool is_kv_tensor(const LumoTensor &tensor, const LumoStreamingConfig &config, int64_t *length)
{
    size_t count = 0;
    // The length is capped at INT32_MAX because callers store it in 32-bit state fields. Comparing
    // the reported count with the product of the dimensions is what allows callers to copy
    // tensor.count floats.
    if (tensor.type != kFloat || tensor.dims.size() != 5 || tensor.dims[0] != config.depth || tensor.dims[1] != 1 ||
        tensor.dims[2] != config.nheads || tensor.dims[4] != config.head_dim || tensor.dims[3] < 0 ||
        tensor.dims[3] > INT32_MAX || !kv_count(config, tensor.dims[3], &count) || tensor.count != count ||
        (count > 0 && !tensor.data))
        return false;
    *length = tensor.dims[3];
    return true;
}

} // namespace

// Projects the whole memory once into the cross-attention keys and values that later decoder runs
// reuse. It takes no lock itself; decode_tokens and decode_full call it while holding the mutex.
// Unusable state and a failed run give 1, while a failed tensor call or a mismatched 5D shape
// gives -1. The state is written only after both outputs pass, so a failure leaves the earlier
// projection in place.
int LumoStreamingModel::compute_cross_kv(LumoStreamingState *state)
{
    if (!state || !cross_kv_session || state->memory_len == 0)
        return 1;
    size_t memory_count = 0;
    if (!lumo_checked_count({state->memory_len, config.decoder_dim}, &memory_count) ||
        state->memory.size() != memory_count) {
        LUMO_LOG("State does not match the model configuration; reset it first\n");
        return 1;
    }

    const std::array<int64_t, 3> memory_shape{1, state->memory_len, config.decoder_dim};
    OrtValues input(ort_api, 1);
    // The tensor wraps state->memory without copying it, so the vector must not be resized or
    // freed before the input is released. This is also why its size was compared with memory_len x
    // decoder_dim first.
    if (!LUMO_ORT_OK(ort_api, ort_api->CreateTensorWithDataAsOrtValue(memory_info, state->memory.data(),
                                                                      memory_count * sizeof(float), memory_shape.data(),
                                                                      memory_shape.size(), kFloat, &input[0])))
        return -1;
    const char *input_name = "memory";
    const std::array<const char *, 2> output_names{"k_cross", "v_cross"};
    OrtValues outputs(ort_api, 2);
    const bool ran =
        LUMO_ORT_OK(ort_api, ort_run(ort_api, cross_kv_session, &input_name, input.inputs(), 1, output_names.data(), 2,
                                     outputs.data(), "cross_kv_session", log_ort_run));
    input.release();
    if (!ran)
        return 1;

    LumoTensor keys;
    LumoTensor values;
    if (!LUMO_READ_TENSOR(ort_api, outputs[0], &keys) || !LUMO_READ_TENSOR(ort_api, outputs[1], &values))
        return -1;
    if (keys.dims.size() != 5) {
        LUMO_LOG("Expected 5D cross KV tensor\n");
        return 1;
    }
    int64_t length = 0;
    int64_t value_length = 0;
    // Keys and values must agree on L, since the state keeps a single cross_len for both.
    if (!is_kv_tensor(keys, config, &length) || !is_kv_tensor(values, config, &value_length) ||
        value_length != length) {
        LUMO_LOG("Model output k_cross has shape %s and v_cross %s, expected [%d, 1, %d, L, %d]",
                 lumo_shape_text(keys.dims).c_str(), lumo_shape_text(values.dims).c_str(), config.depth, config.nheads,
                 config.head_dim);
        return -1;
    }
    state->cross_len = static_cast<int32_t>(length);
    // The data is copied because the output values are released when this method returns.
    state->k_cross.assign(keys.floats(), keys.floats() + keys.count);
    state->v_cross.assign(values.floats(), values.floats() + values.count);
    state->cross_kv_valid = true;
    return 0;
}

// Feeds `tokens` after the self_len positions already cached and replaces the self-attention
// caches with the grown ones, so successive calls continue one sequence. On success `logits` holds
// one row of vocab_size values per fed token. Logits, self_len and the collected attentions change
// only after every output has been checked. Like compute_cross_kv, it relies on its callers to
// hold the mutex.
int LumoStreamingModel::run_decoder_with_cross_kv(LumoStreamingState *state, const std::vector<int64_t> &tokens,
                                                  std::vector<float> &logits)
{
    if (!state || !decoder_kv_session)
        return 1;
    if (!state->cross_kv_valid || state->cross_len == 0) {
        LUMO_LOG("Cross K/V not valid, call compute_cross_kv first\n");
        return 1;
    }
    if (tokens.empty())
        return 1;

    size_t self_count = 0;
    size_t cross_count = 0;
    size_t logits_count = 0;
    // The cross buffers are wrapped below with shapes built from cross_len and the configuration,
    // so their sizes must match exactly or the run would read outside them.
    if (!kv_count(config, state->self_len, &self_count) || !kv_count(config, state->cross_len, &cross_count) ||
        state->k_cross.size() != cross_count || state->v_cross.size() != cross_count ||
        !lumo_checked_count({static_cast<int64_t>(tokens.size()), config.vocab_size}, &logits_count)) {
        LUMO_LOG("State does not match the model configuration; reset it first\n");
        return 1;
    }
    // A cache whose size disagrees with self_len is replaced by zeros of the right size. With
    // self_len 0 both caches are empty and the decoder gets tensors of length 0.
    if (state->k_self.size() != self_count) {
        state->k_self.assign(self_count, 0.0f);
        state->v_self.assign(self_count, 0.0f);
    }
    state->v_self.resize(self_count, 0.0f);

    // ONNX Runtime takes a mutable data pointer, so the const tokens are copied; the copy must
    // outlive the run.
    std::vector<int64_t> token_data = tokens;
    const std::array<int64_t, 2> token_shape{1, static_cast<int64_t>(tokens.size())};
    const std::array<int64_t, 5> self_shape{config.depth, 1, config.nheads, state->self_len, config.head_dim};
    const std::array<int64_t, 5> cross_shape{config.depth, 1, config.nheads, state->cross_len, config.head_dim};
    OrtValues inputs(ort_api, 5);
    const auto make = [&](size_t index, std::vector<float> &data, const std::array<int64_t, 5> &shape) {
        return LUMO_ORT_OK(ort_api, ort_api->CreateTensorWithDataAsOrtValue(memory_info, data.data(),
                                                                            data.size() * sizeof(float), shape.data(),
                                                                            shape.size(), kFloat, &inputs[index]));
    };
    if (!LUMO_ORT_OK(ort_api,
                     ort_api->CreateTensorWithDataAsOrtValue(
                         memory_info, token_data.data(), token_data.size() * sizeof(int64_t), token_shape.data(),
                         token_shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &inputs[0])) ||
        !make(1, state->k_self, self_shape) || !make(2, state->v_self, self_shape) ||
        !make(3, state->k_cross, cross_shape) || !make(4, state->v_cross, cross_shape))
        return -1;

    OrtAllocator *names_allocator = allocator;
    size_t output_count = 0;
    // The outputs are listed at run time because the number of cross_attentions outputs depends on
    // the decoder.
    if (!LUMO_ORT_OK(ort_api, ort_api->SessionGetOutputCount(decoder_kv_session, &output_count)))
        return -1;
    std::vector<char *> names(output_count, nullptr);
    // Frees the names on every return path. Entries start as null, so leaving halfway through the
    // name loop frees just the ones already obtained.
    struct NameRelease {
        OrtAllocator *allocator;
        std::vector<char *> &names;
        ~NameRelease()
        {
            for (auto *name : names) {
                if (name)
                    allocator->Free(allocator, name);
            }
        }
    } release_names{names_allocator, names};
    for (size_t i = 0; i < output_count; ++i) {
        if (!LUMO_ORT_OK(ort_api, ort_api->SessionGetOutputName(decoder_kv_session, i, names_allocator, &names[i])))
            return -1;
    }
    // The outputs are requested in the order of `names`, so an index found here also selects the
    // matching entry of `outputs`.
    const auto index_of = [&](const std::string &name) -> int {
        for (size_t i = 0; i < names.size(); ++i) {
            if (name == names[i])
                return static_cast<int>(i);
        }
        return -1;
    };
    const int logits_index = index_of("logits");
    const int k_self_index = index_of("out_k_self");
    const int v_self_index = index_of("out_v_self");
    if (logits_index < 0 || k_self_index < 0 || v_self_index < 0) {
        LUMO_LOG("Decoder lacks one of the outputs logits, out_k_self and out_v_self");
        return -1;
    }

    // The order must match the slots filled above: tokens in 0, self caches in 1 and 2, cross
    // projection in 3 and 4. The decoder calls the last two out_k_cross and out_v_cross, although
    // the projection session emits them as k_cross and v_cross.
    static constexpr std::array<const char *, 5> kInputNames{"token", "k_self", "v_self", "out_k_cross", "out_v_cross"};
    OrtValues outputs(ort_api, output_count);
    const bool ran = LUMO_ORT_OK(ort_api, ort_run(ort_api, decoder_kv_session, kInputNames.data(), inputs.inputs(),
                                                  kInputNames.size(), names.data(), output_count, outputs.data(),
                                                  "decoder_kv_session", log_ort_run));
    // These inputs borrow the state's cache vectors, which are reassigned further down, so they
    // are released before that happens.
    inputs.release();
    if (!ran)
        return 1;

    LumoTensor logits_tensor;
    LumoTensor k_out;
    LumoTensor v_out;
    if (!LUMO_READ_TENSOR(ort_api, outputs[logits_index], &logits_tensor) ||
        !LUMO_READ_TENSOR(ort_api, outputs[k_self_index], &k_out) ||
        !LUMO_READ_TENSOR(ort_api, outputs[v_self_index], &v_out))
        return -1;
    if (!LUMO_EXPECT_TENSOR(logits_tensor, "logits", kFloat, logits_count))
        return -1;
    // The new cache length is read from the output shape instead of being computed from self_len
    // and the number of tokens; keys and values must report the same one.
    int64_t grown = 0;
    int64_t v_grown = 0;
    if (!is_kv_tensor(k_out, config, &grown) || !is_kv_tensor(v_out, config, &v_grown) || v_grown != grown) {
        LUMO_LOG("Model output out_k_self has shape %s and out_v_self %s, expected [%d, 1, %d, S, %d]",
                 lumo_shape_text(k_out.dims).c_str(), lumo_shape_text(v_out.dims).c_str(), config.depth, config.nheads,
                 config.head_dim);
        return -1;
    }

    // Read every optional cross-attention output first, so that a bad one changes nothing.
    std::vector<LumoTensor> attentions;
    // Layers are looked up in order from 0 and the first missing name ends the search, so a
    // decoder without these outputs simply yields none.
    for (int layer = 0; layer < config.depth; ++layer) {
        const int index = index_of("cross_attentions." + std::to_string(layer));
        if (index < 0)
            break;
        LumoTensor attention;
        // Passing the tensor's own count as the expected one leaves just the float type and the
        // data pointer to be checked.
        if (!LUMO_READ_TENSOR(ort_api, outputs[index], &attention) ||
            !LUMO_EXPECT_TENSOR(attention, names[index], kFloat, attention.count))
            return -1;
        attentions.push_back(attention);
    }

    logits.assign(logits_tensor.floats(), logits_tensor.floats() + logits_count);
    state->k_self.assign(k_out.floats(), k_out.floats() + k_out.count);
    state->v_self.assign(v_out.floats(), v_out.floats() + v_out.count);
    state->self_len = static_cast<int32_t>(grown);
    for (const auto &attention : attentions) {
        // Takes heads from dimension 1 and frames from dimension 3, or from dimension 2 for a 3D
        // tensor. A shape [1, 6, 3, 50] gives 6 heads and 50 frames. Shapes with fewer dimensions
        // fall back to cross_len, and below two dimensions also to the configured heads.
        int64_t heads = config.nheads;
        int64_t frames = state->cross_len;
        if (attention.dims.size() >= 2) {
            heads = attention.dims[1];
            frames = attention.dims.size() == 2   ? state->cross_len
                     : attention.dims.size() == 3 ? attention.dims[2]
                                                  : attention.dims[3];
        }
        cross_attentions.insert(cross_attentions.end(), attention.floats(), attention.floats() + attention.count);
        // The count goes up per layer and per run, not per token: two layers over three runs add
        // 6. Heads and frames are recorded from the first tensor collected while the count is 0.
        if (cross_attention_count == 0) {
            cross_attention_heads = static_cast<int32_t>(heads);
            cross_attention_frames = static_cast<int32_t>(frames);
        }
        ++cross_attention_count;
    }
    return 0;
}

// Single-token form of decode_tokens; `logits` needs room for vocab_size floats.
int LumoStreamingModel::decode_step(LumoStreamingState *state, int token, float *logits)
{
    return decode_tokens(state, &token, 1, logits);
}

// Runs the caller's tokens as they are, without adding the start token, and continues from the
// carried caches. `logits` must have room for n x vocab_size floats, one row per token.
int LumoStreamingModel::decode_tokens(LumoStreamingState *state, const int *tokens, int n, float *logits)
{
    if (!state) {
        LUMO_LOG("State is null\n");
        return 1;
    }
    if (!tokens || n <= 0) {
        LUMO_LOG("Tokens is null or empty\n");
        return 1;
    }
    if (!logits) {
        LUMO_LOG("Logits output is null\n");
        return 1;
    }
    // Clamping at 0 keeps a negative vocab_size from turning into a huge size_t.
    const size_t vocab = static_cast<size_t>(std::max(config.vocab_size, 0));
    // Without memory there is nothing to attend to, so no session runs: each row is zero except
    // for a 1 at eos_id, which makes a highest-score choice end the decoding.
    if (state->memory_len == 0) {
        std::fill_n(logits, vocab * n, 0.0f);
        if (config.eos_id >= 0 && config.eos_id < config.vocab_size) {
            for (int row = 0; row < n; ++row)
                logits[row * vocab + config.eos_id] = 1.0f;
        }
        return 0;
    }

    // Held across projection and run, because the run also appends to cross_attentions, which
    // belongs to the model and not to the state.
    std::lock_guard lock(mutex);
    if (!state->cross_kv_valid) {
        if (const int result = compute_cross_kv(state); result != 0) {
            LUMO_LOG("Failed to compute cross K/V\n");
            return result;
        }
    }
    // Collecting the rows in a local vector leaves the caller's buffer untouched when the run
    // fails.
    std::vector<float> rows;
    const int result = run_decoder_with_cross_kv(state, std::vector<int64_t>(tokens, tokens + n), rows);
    if (result == 0)
        std::copy(rows.begin(), rows.end(), logits);
    return result;
}

// Returns the highest-scoring token; the strict comparison settles a tie in favour of the lowest
// id. The biaser works on the row in place, so a row should be picked from once and its values are
// not the raw logits afterwards.
int LumoStreamingModel::pick(float *row, TokenBiaser *biaser) const
{
    if (biaser)
        biaser->apply(row, config.vocab_size);
    int best = 0;
    for (int token = 1; token < config.vocab_size; ++token) {
        if (row[token] > row[best])
            best = token;
    }
    return best;
}

// On success *out_tokens is a malloc'ed array that the caller must free, or null with a count of 0
// when nothing was decoded. The start token is not part of the result, nor is the end token that
// stops the greedy loop.
int LumoStreamingModel::decode_full(LumoStreamingState *state, const int *candidate_tokens, int candidate_count,
                                    int **out_tokens, int *out_count, TokenBiaser *biaser)
{
    if (!state) {
        LUMO_LOG("State is null\n");
        return 1;
    }
    if (!out_tokens || !out_count) {
        LUMO_LOG("Output pointers are null\n");
        return 1;
    }
    if (state->memory_len == 0) {
        *out_tokens = nullptr;
        *out_count = 0;
        return 0;
    }

    std::lock_guard lock(mutex);
    const int limit = token_limit(state->memory_len, config.max_seq_len);
    if (biaser)
        biaser->reset();
    if (!state->cross_kv_valid) {
        if (const int result = compute_cross_kv(state); result != 0) {
            LUMO_LOG("Failed to compute cross K/V\n");
            return result;
        }
    }

    const size_t vocab = static_cast<size_t>(config.vocab_size);
    std::vector<int> result;
    std::vector<float> logits;
    int next = 0;
    if (!candidate_tokens || candidate_count <= 0) {
        if (const int code = run_decoder_with_cross_kv(state, {config.bos_id}, logits); code != 0)
            return code;
        next = pick(logits.data(), biaser);
    } else {
        // Row i of the logits predicts the token after fed position i, so it is compared with
        // candidate i, and the extra last row predicts the first new token. With candidates 5, 9,
        // 4 and predictions 5, 9, 7, 2, two are accepted and the caches are rebuilt over the start
        // token, 5 and 9.
        std::vector<int64_t> fed{config.bos_id};
        fed.insert(fed.end(), candidate_tokens, candidate_tokens + candidate_count);
        if (const int code = run_decoder_with_cross_kv(state, fed, logits); code != 0)
            return code;
        int accepted = 0;
        bool agreeing = true;
        std::vector<int> predictions(candidate_count + 1);
        for (int i = 0; i <= candidate_count; ++i) {
            // The pick comes before the advance, so row i is biased only by the candidates before
            // it, just as in one-token decoding.
            predictions[i] = pick(logits.data() + i * vocab, biaser);
            if (biaser && i < candidate_count)
                biaser->advance(candidate_tokens[i]);
            if (agreeing && i < candidate_count && predictions[i] == candidate_tokens[i])
                ++accepted;
            else
                agreeing = false;
        }
        result.assign(candidate_tokens, candidate_tokens + accepted);
        // With every candidate accepted, caches and biaser already stand right after the last one,
        // so no second run is needed.
        if (accepted == candidate_count) {
            next = predictions[candidate_count];
        } else {
            // The caches hold rejected candidates: rebuild them over the accepted part.
            decoder_reset(state);
            std::vector<int64_t> prefix{config.bos_id};
            prefix.insert(prefix.end(), result.begin(), result.end());
            if (const int code = run_decoder_with_cross_kv(state, prefix, logits); code != 0)
                return code;
            // The biaser was advanced through all candidates, rejected ones included, so it is
            // reset and replayed over the accepted tokens before the next pick.
            if (biaser) {
                biaser->reset();
                for (const int token : result)
                    biaser->advance(token);
            }
            // The rebuilt run has accepted + 1 rows, so this is its last one. It comes from a
            // fresh run, so the biaser has not altered it yet.
            next = pick(logits.data() + accepted * vocab, biaser);
        }
    }

    // The limit counts accepted candidates as well as new tokens. The token that reaches it is
    // still fed to the decoder, so the caches cover the whole result, and the pick that follows is
    // dropped.
    while (next != config.eos_id && static_cast<int>(result.size()) < limit) {
        result.push_back(next);
        if (biaser)
            biaser->advance(next);
        // The braces build a one-element token list holding `next`, not a list of that length.
        if (const int code = run_decoder_with_cross_kv(state, {next}, logits); code != 0)
            return code;
        next = pick(logits.data(), biaser);
    }

    *out_count = static_cast<int>(result.size());
    if (result.empty()) {
        *out_tokens = nullptr;
        return 0;
    }
    auto *copy = static_cast<int *>(std::malloc(result.size() * sizeof(int)));
    if (!copy)
        return 1;
    std::memcpy(copy, result.data(), result.size() * sizeof(int));
    *out_tokens = copy;
    return 0;
}

// Forgets the decoded tokens but keeps the cross-attention projection, so the next run starts at
// position 0 over the same memory. Attentions already collected in the model stay as well.
void LumoStreamingModel::decoder_reset(LumoStreamingState *state)
{
    if (!state)
        return;
    state->k_self.clear();
    state->v_self.clear();
    state->self_len = 0;
}

// Gives an empty string when no tokenizer is loaded, which a caller cannot tell from a text that
// is really empty.
std::string LumoStreamingModel::tokens_to_text(const std::vector<int64_t> &ids)
{
    if (!tokenizer)
        return {};
    return tokenizer->tokens_to_text(ids, true);
}

// Without a tokenizer the result is an empty list, not an error.
std::vector<int> LumoStreamingModel::text_to_tokens(const std::string &text)
{
    if (!tokenizer)
        return {};
    return tokenizer->text_to_tokens<int>(text);
}
