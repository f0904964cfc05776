#pragma once

// The transcriber library's only way to ONNX Runtime: environment, sessions from model files or
// memory, session options, execution providers, runs, and shape and type queries, over the C
// interface.
//
// Every function takes the ONNX Runtime function table first; callers fetch it once with
// OrtGetApiBase()->GetApi(23) and keep it for the life of their model.
//
// Results: an OrtStatus* (null is success; a non-null status belongs to the caller, who releases
// it with ReleaseStatus), or an int (0 success, -1 failure, with the reason written to standard
// error). Where a helper handles an ONNX Runtime failure itself it logs "ORT Error: <text>" as a
// library log line and releases the status. Only ort_parse_provider_names and the file-system
// status query of ort_session_from_path raise.
//
// Usage:
//   const OrtApi *api = OrtGetApiBase()->GetApi(23);
//   OrtEnv *env = nullptr;
//   if (OrtStatus *status = ort_create_env(api, ORT_LOGGING_LEVEL_WARNING, "lumo", &env)) ...
//   OrtSessionOptions *options = nullptr;
//   api->CreateSessionOptions(&options);
//   ort_maybe_force_single_thread(api, options);
//   ort_configure_ort_file_session(api, options);
//   OrtSession *session = nullptr;
//   const char *mapped = nullptr;
//   size_t mapped_size = 0;
//   if (ort_session_from_path(api, env, options, "model/encoder.ort", &session, &mapped, &mapped_size) != 0) ...
//   ... ort_run(api, session, ...) ...
//   api->ReleaseSession(session);
//   if (mapped)
//       munmap(const_cast<char *>(mapped), mapped_size);
//
// Thread safety: the helpers keep no state and take no locks; which objects may be used from
// several threads at once is ONNX Runtime's rule.

#include <onnxruntime_c_api.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Provider settings of the library. The caller owns the record and its string; they need to
// live only for the call that takes them.
struct OrtExecutionProviderOptions {
    // The CoreML model cache directory; may be null or empty. CoreML is not available on Linux,
    // so no provider reads it there.
    const char *coreml_model_cache_dir = nullptr;
};

// CreateEnv with the level, log identifier and output; its status unchanged.
OrtStatus *ort_create_env(const OrtApi *api, OrtLoggingLevel level, const char *log_id, OrtEnv **out);

// Creates a session from a model file. A path that contains ".ort" anywhere is mapped read-only
// and run in place: on return `*out_data` and `*out_size` describe the mapping, which the
// caller owns from then on, whether or not the session was created, and releases with munmap
// after every session made from it. Any other path is read by ONNX Runtime itself; on success
// the outputs are then null and 0. An empty or too-short ".ort" file is refused (-1, logged)
// before it is mapped. Returns 0 or -1. Raises std::filesystem::filesystem_error only when the
// status of a non-".ort" path cannot be queried for another reason than its absence.
int ort_session_from_path(const OrtApi *api, OrtEnv *env, OrtSessionOptions *options, const char *path,
                          OrtSession **out_session, const char **out_data, size_t *out_size);

// Creates a session from model bytes with CreateSessionFromArray. The caller keeps the bytes;
// with the ".ort" options below they must outlive the session. Returns 0 or -1.
int ort_session_from_memory(const OrtApi *api, OrtEnv *env, OrtSessionOptions *options, const uint8_t *data,
                            size_t size, OrtSession **out_session);

// When LUMO_ORT_SINGLE_THREAD is set to anything but "" or "0" (read at every call): one
// intra-op thread, one inter-op thread, sequential execution.
void ort_maybe_force_single_thread(const OrtApi *api, OrtSessionOptions *options);

// Options for sessions over ".ort" bytes used in place: extended graph optimisation, ORT model
// format, model bytes used directly, environment allocators, no pre-packing, no CPU arena.
void ort_configure_ort_file_session(const OrtApi *api, OrtSessionOptions *options);

// Runs the session once with default run options and returns Run's status unchanged. With
// `log_timing`, logs "ORT Run <label> took <ms> ms for inputs:" and one "<name> = [dims]" line
// per input; without it adds nothing to Run.
OrtStatus *ort_run(const OrtApi *api, OrtSession *session, const char *const *input_names,
                   const OrtValue *const *inputs, size_t input_count, const char *const *output_names,
                   size_t output_count, OrtValue **outputs, const char *label, bool log_timing);

// The comma-separated `ort_providers` option as normalised names ("cpu", "coreml", "nnapi" or
// any other name lower-cased), in order, duplicates kept. Blank text gives an empty list; an
// empty name raises std::invalid_argument("ort_providers contains an empty provider name").
std::vector<std::string> ort_parse_provider_names(const std::string &text);

// Appends the providers in list order; stops at the first failure and returns its status
// (owned by the caller), else null. "cpu" is the CPU provider without arena; "coreml" and
// "nnapi" are not available on Linux and any other name is unknown: each fails with a status
// of code ORT_INVALID_ARGUMENT that says so.
OrtStatus *ort_append_execution_providers(const OrtApi *api, OrtSessionOptions *options,
                                          const std::vector<std::string> &providers,
                                          const OrtExecutionProviderOptions *provider_options);

// The dimensions (-1 for a free one) and element type of the tensor `info` describes. A failed
// query is logged and gives an empty shape or ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED.
std::vector<int64_t> ort_get_shape(const OrtApi *api, OrtTypeInfo *info);
ONNXTensorElementDataType ort_get_type(const OrtApi *api, OrtTypeInfo *info);

std::vector<int64_t> ort_get_input_shape(const OrtApi *api, OrtSession *session, int index);
ONNXTensorElementDataType ort_get_input_type(const OrtApi *api, OrtSession *session, int index);
std::vector<int64_t> ort_get_output_shape(const OrtApi *api, OrtSession *session, int index);
ONNXTensorElementDataType ort_get_output_type(const OrtApi *api, OrtSession *session, int index);
std::vector<int64_t> ort_get_value_shape(const OrtApi *api, const OrtValue *value);
ONNXTensorElementDataType ort_get_value_type(const OrtApi *api, const OrtValue *value);
