// Construction, loading and destruction of the streaming model; the split front end's weights.

#include "lumo-streaming-model.h"

#include "bin-tokenizer.h"
#include "debug-utils.h"
#include "lumo-ort-allocator.h"
#include "lumo-ort-tensors.h"
#include "ort-utils.h"
#include "string-utils.h"

#include <sys/mman.h>

#include <filesystem>
#include <system_error>

namespace {

constexpr const char *kSpaceMarker = "\xE2\x96\x81"; // U+2581, the tokenizer's blank

// Gives the C API the base-class pointer it expects.
OrtAllocator *ort_allocator(LumoOrtAllocator *allocator)
{
    return static_cast<OrtAllocator *>(allocator);
}

// The error_code overload answers false for a missing or unreadable path where the other overload
// would throw, so load can use it as a plain test.
bool is_regular_file(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Clearing both values makes a second call harmless, and the size test avoids munmap with length
// 0, which is an error.
void unmap(const char **data, size_t *size)
{
    if (*data && *size > 0)
        munmap(const_cast<char *>(*data), *size);
    *data = nullptr;
    *size = 0;
}

} // namespace

// Has an effect only on sessions created from these options afterwards, so the constructor calls
// it before any model is loaded.
void ort_configure_execution_providers(const OrtApi *api, OrtSessionOptions *options,
                                       const std::vector<std::string> &providers, const std::string &coreml_cache_dir)
{
    if (providers.empty())
        return;
    OrtExecutionProviderOptions provider_options;
    // Borrows the characters of the string, which the caller keeps alive for the length of this
    // call.
    provider_options.coreml_model_cache_dir = coreml_cache_dir.empty() ? nullptr : coreml_cache_dir.c_str();
    LUMO_ORT_OK(api, ort_append_execution_providers(api, options, providers, &provider_options));
}

// A failed step leaves its pointer null. Nothing is reported to the caller here; the session
// helpers find the null later and return -1.
LumoStreamingModel::LumoStreamingModel(bool log_ort_run, const std::vector<std::string> &ort_providers,
                                       const std::string &coreml_cache_dir)
    : log_ort_run(log_ort_run)
{
    // The runtime returns null when it is older than the requested API version. Every later call
    // goes through this table, so construction stops there.
    ort_api = OrtGetApiBase()->GetApi(23);
    if (!ort_api) {
        LUMO_LOG("ORT Error: %s", "ONNX Runtime API version 23 is not available");
        return;
    }
    LUMO_ORT_OK(ort_api, ort_create_env(ort_api, ORT_LOGGING_LEVEL_WARNING, "LumoStreamingModel", &env));
    LUMO_ORT_OK(ort_api, ort_api->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &memory_info));
    allocator = new LumoOrtAllocator(memory_info);
    // The options are complete before the first session is made from them, and all sessions of the
    // model share them.
    if (LUMO_ORT_OK(ort_api, ort_api->CreateSessionOptions(&session_options))) {
        ort_maybe_force_single_thread(ort_api, session_options);
        ort_configure_ort_file_session(ort_api, session_options);
        ort_configure_execution_providers(ort_api, session_options, ort_providers, coreml_cache_dir);
    }
}

// Sessions go first and the environment last, because a session must not outlive the environment
// it was created in.
LumoStreamingModel::~LumoStreamingModel()
{
    // Without the API table no session, option or environment was ever created, so there is
    // nothing to release through it.
    if (ort_api) {
        release_session(&frontend_session, &frontend_data, &frontend_size);
        release_session(&encoder_session, &encoder_data, &encoder_size);
        release_session(&adapter_session, &adapter_data, &adapter_size);
        release_session(&cross_kv_session, &cross_kv_data, &cross_kv_size);
        release_session(&decoder_kv_session, &decoder_kv_data, &decoder_kv_size);
        if (session_options)
            ort_api->ReleaseSessionOptions(session_options);
        if (memory_info)
            ort_api->ReleaseMemoryInfo(memory_info);
        if (env)
            ort_api->ReleaseEnv(env);
    }
    delete allocator;
    delete tokenizer;
}

// The order matters: a session may still use the mapped bytes, so the file is unmapped only after
// the session is gone. Both halves accept null, which covers a failed creation that left only a
// mapping and a session from a caller buffer that has none.
void LumoStreamingModel::release_session(OrtSession **session, const char **data, size_t *size)
{
    if (*session)
        ort_api->ReleaseSession(*session);
    *session = nullptr;
    unmap(data, size);
}

// Creates one session from a model file. The mapping is kept in *data/*size even when the
// session could not be created: the model unmaps it with the others.
int LumoStreamingModel::create_session_from_path(const std::string &path, const char *name, OrtSession **session,
                                                 const char **data, size_t *size)
{
    if (!ort_api || !env || !session_options) {
        LUMO_LOG("Error: %d", -1);
        return -1;
    }
    // Mapping into locals first keeps the caller's values untouched when nothing was mapped.
    const char *mapped = nullptr;
    size_t mapped_size = 0;
    const int result =
        ort_session_from_path(ort_api, env, session_options, path.c_str(), session, &mapped, &mapped_size);
    if (mapped) {
        *data = mapped;
        *size = mapped_size;
    }
    if (result != 0) {
        LUMO_LOG("Error: %d", result);
        return -1;
    }
    // A zero result without a session also counts as a failure, so callers may use the session
    // without testing it again.
    if (!*session) {
        LUMO_LOG("Error: %s is nullptr", name);
        return -1;
    }
    return 0;
}

// Unlike the path version it records no mapping, since the bytes belong to the caller; releasing
// such a session unmaps nothing.
int LumoStreamingModel::create_session_from_memory(const uint8_t *data, size_t size, const char *name,
                                                   OrtSession **session)
{
    if (!ort_api || !env || !session_options) {
        LUMO_LOG("Error: %d", -1);
        return -1;
    }
    const int result = ort_session_from_memory(ort_api, env, session_options, data, size, session);
    if (result != 0) {
        LUMO_LOG("Error: %d", result);
        return -1;
    }
    if (!*session) {
        LUMO_LOG("Error: %s is nullptr", name);
        return -1;
    }
    return 0;
}

// The configuration comes first and the tokenizer last. The first failing step ends the load, and
// what is already in the members is left for the destructor.
int LumoStreamingModel::load(const char *model_dir, const char *tokenizer_path, int model_arch)
{
    (void)model_arch;
    if (!model_dir) {
        LUMO_LOG("Model directory is null\n");
        return 1;
    }
    const std::string folder = model_dir;
    const auto file = [&](const char *name) { return append_path_component(folder, name); };

    // Any non-zero result is logged with its own value but returned as -1, so 1 keeps meaning a
    // null folder.
    if (const int result = load_config(file("streaming_config.json").c_str()); result != 0) {
        LUMO_LOG("Error: %d", result);
        return -1;
    }

    const std::string split_model = file("frontend.model.ort");
    const std::string split_weights = file("frontend.weights.ort");
    // Both split files must exist. With only one of them present the single frontend.ort is loaded
    // instead.
    if (is_regular_file(split_model) && is_regular_file(split_weights)) {
        if (create_session_from_path(split_model, "frontend_session", &frontend_session, &frontend_data,
                                     &frontend_size) != 0)
            return -1;
        // The split model needs these values as inputs on each run, so a front end without them
        // counts as a failed load.
        if (const int result = load_frontend_split_weights_from_path(split_weights.c_str()); result != 0) {
            LUMO_LOG("Error: %d", result);
            return -1;
        }
    } else if (create_session_from_path(file("frontend.ort"), "frontend_session", &frontend_session, &frontend_data,
                                        &frontend_size) != 0) {
        return -1;
    }
    // The chain stops at the first failure, and the sessions after it stay null.
    if (create_session_from_path(file("encoder.ort"), "encoder_session", &encoder_session, &encoder_data,
                                 &encoder_size) != 0 ||
        create_session_from_path(file("adapter.ort"), "adapter_session", &adapter_session, &adapter_data,
                                 &adapter_size) != 0 ||
        create_session_from_path(file("cross_kv.ort"), "cross_kv_session", &cross_kv_session, &cross_kv_data,
                                 &cross_kv_size) != 0 ||
        create_session_from_path(file("decoder_kv.ort"), "decoder_kv_session", &decoder_kv_session, &decoder_kv_data,
                                 &decoder_kv_size) != 0)
        return -1;

    // If the constructor throws, the assignment does not happen and the member stays null, so the
    // destructor has no half-built tokenizer to delete.
    tokenizer = new BinTokenizer(tokenizer_path, kSpaceMarker, BIN_TOKENIZER_ENCODING_BPE);
    return 0;
}

int LumoStreamingModel::load_from_memory(const uint8_t *frontend, size_t frontend_size_bytes, const uint8_t *encoder,
                                         size_t encoder_size_bytes, const uint8_t *adapter, size_t adapter_size_bytes,
                                         const uint8_t *cross_kv, size_t cross_kv_size_bytes, const uint8_t *decoder_kv,
                                         size_t decoder_kv_size_bytes, const uint8_t *tokenizer_data,
                                         size_t tokenizer_size, const LumoStreamingConfig &given_config, int model_arch,
                                         const uint8_t *frontend_weights, size_t frontend_weights_size)
{
    (void)model_arch;
    // Stored before it is checked, so a rejected configuration stays in the model after the -1.
    config = given_config;
    // A record filled elsewhere gets the same judgement as one read from a file.
    if (!lumo_streaming_config_is_valid(config)) {
        LUMO_LOG("Failed to parse streaming config JSON\n");
        return -1;
    }
    if (create_session_from_memory(frontend, frontend_size_bytes, "frontend_session", &frontend_session) != 0)
        return -1;
    // Without weights the front-end buffer is taken as a complete model, and process_audio_chunk
    // passes only its six fixed inputs.
    if (frontend_weights && frontend_weights_size > 0) {
        if (const int result = load_frontend_split_weights_from_memory(frontend_weights, frontend_weights_size);
            result != 0) {
            LUMO_LOG("Error: %d", result);
            return -1;
        }
    }
    if (create_session_from_memory(encoder, encoder_size_bytes, "encoder_session", &encoder_session) != 0 ||
        create_session_from_memory(adapter, adapter_size_bytes, "adapter_session", &adapter_session) != 0 ||
        create_session_from_memory(cross_kv, cross_kv_size_bytes, "cross_kv_session", &cross_kv_session) != 0 ||
        create_session_from_memory(decoder_kv, decoder_kv_size_bytes, "decoder_kv_session", &decoder_kv_session) != 0)
        return -1;
    tokenizer = new BinTokenizer(tokenizer_data, tokenizer_size, kSpaceMarker, BIN_TOKENIZER_ENCODING_BPE);
    return 0;
}

// Takes no lock, so no other thread may be decoding meanwhile. The old decoder is released before
// the path is looked at, which is why even a null path leaves the model without one.
int LumoStreamingModel::replace_decoder_kv_from_path(const char *path)
{
    // Has to come before the new session is created: that step overwrites the mapping address and
    // size, and the old mapping could then no longer be unmapped.
    release_session(&decoder_kv_session, &decoder_kv_data, &decoder_kv_size);
    if (!path) {
        LUMO_LOG("Error: %d", -1);
        return -1;
    }
    if (create_session_from_path(path, "decoder_kv_session", &decoder_kv_session, &decoder_kv_data, &decoder_kv_size) !=
        0) {
        // Creation can fail after the file was mapped; this removes the mapping and returns the
        // fields to null and 0.
        release_session(&decoder_kv_session, &decoder_kv_data, &decoder_kv_size);
        return -1;
    }
    return 0;
}

// The weights session is needed only for one run. Its values are copied out, so session and
// mapping are both gone when this returns, whatever the result.
int LumoStreamingModel::load_frontend_split_weights_from_path(const char *path)
{
    OrtSession *session = nullptr;
    const char *data = nullptr;
    size_t size = 0;
    if (create_session_from_path(path ? path : "", "weights_session", &session, &data, &size) != 0) {
        release_session(&session, &data, &size);
        return -1;
    }
    const int result = collect_frontend_split_weights(session);
    release_session(&session, &data, &size);
    return result;
}

// There is no mapping to undo here, so the session is released directly. The caller's buffer is
// not needed after the return.
int LumoStreamingModel::load_frontend_split_weights_from_memory(const uint8_t *data, size_t size)
{
    OrtSession *session = nullptr;
    if (create_session_from_memory(data, size, "weights_session", &session) != 0) {
        if (session)
            ort_api->ReleaseSession(session);
        return -1;
    }
    const int result = collect_frontend_split_weights(session);
    ort_api->ReleaseSession(session);
    return result;
}

// Runs the weights model once and copies each output under its own name. process_audio_chunk later
// uses that name as an input name, so the two models have to agree on it.
int LumoStreamingModel::collect_frontend_split_weights(OrtSession *weights_session)
{
    // A repeated call replaces the earlier weights; appending would pass the same input names
    // twice.
    frontend_split_weights.clear();
    size_t output_count = 0;
    if (!LUMO_ORT_OK(ort_api, ort_api->SessionGetOutputCount(weights_session, &output_count)))
        return -1;
    if (output_count == 0) {
        LUMO_LOG("frontend weights model produced no outputs\n");
        return 1;
    }

    // The runtime allocates the name strings through this allocator, so they must be freed through
    // it too, not with free or delete.
    OrtAllocator *names_allocator = ort_allocator(allocator);
    // Starting from null lets free_names run after a partial failure: if the third name cannot be
    // read, the first two are freed and the rest skipped.
    std::vector<char *> names(output_count, nullptr);
    const auto free_names = [&] {
        for (auto *name : names) {
            if (name)
                names_allocator->Free(names_allocator, name);
        }
    };
    for (size_t i = 0; i < output_count; ++i) {
        if (!LUMO_ORT_OK(ort_api, ort_api->SessionGetOutputName(weights_session, i, names_allocator, &names[i]))) {
            free_names();
            return -1;
        }
    }

    OrtValues outputs(ort_api, output_count);
    int result = 0;
    // The model has no inputs, hence the null names and values with a count of 0.
    if (!LUMO_ORT_OK(ort_api, ort_run(ort_api, weights_session, nullptr, nullptr, 0, names.data(), output_count,
                                      outputs.data(), "weights_session", log_ort_run))) {
        result = 1;
    }
    // A failed run skips the loop, and a failure inside it ends it early, so the clean-up below is
    // reached either way. Weights copied before the failure stay in the list, but the non-zero
    // result makes the load fail.
    for (size_t i = 0; result == 0 && i < output_count; ++i) {
        LumoTensor tensor;
        if (!LUMO_READ_TENSOR(ort_api, outputs[i], &tensor)) {
            result = -1;
            break;
        }
        // The front-end run wraps each weight as a float tensor, so other element types cannot be
        // passed on.
        if (tensor.type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
            LUMO_LOG("frontend split weight %s is not float32\n", names[i]);
            result = 1;
            break;
        }
        FrontendSplitWeight weight;
        weight.name = names[i];
        weight.shape = tensor.dims;
        // A real copy is needed because the tensor's memory goes away with the outputs released
        // below.
        weight.data.assign(tensor.floats(), tensor.floats() + tensor.count);
        frontend_split_weights.push_back(std::move(weight));
    }
    outputs.release();
    free_names();
    return result;
}

// Call it after loading: reset sizes the buffers from the configuration, and process_audio_chunk
// refuses a state whose buffers have other sizes.
LumoStreamingState *LumoStreamingModel::create_state()
{
    auto *state = new LumoStreamingState;
    state->reset(config);
    return state;
}
