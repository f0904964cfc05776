/*
 * Wraps the ONNX Runtime C interface for creating, configuring and running sessions and for
 * reading tensor shapes and types. A path containing ".ort" is memory-mapped and handed over as
 * bytes; other paths are left for ONNX Runtime to read. Most calls pass their status to
 * log_ort_error, which consumes it, but ort_create_env, ort_run and ort_append_execution_providers
 * return it for the caller to release. The shape and type queries share one route: TypeInfo owns
 * the type information, tensor_info borrows a view of it, and ort_get_shape or ort_get_type reads
 * that view.
 */
#include "ort-utils.h"

#include "debug-utils.h"

#include <cpu_provider_factory.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// An ORT-format model is a flatbuffer: a 4-byte root offset, then the identifier "ORTM". A
// shorter file cannot be one, and ONNX Runtime is never handed it.
constexpr off_t kOrtFormatHeaderSize = 8;

// Logs "ORT Error: <text>" and releases the status. Returns whether there was an error.
bool log_ort_error(const OrtApi *api, OrtStatus *status)
{
    // A null status is how the C interface reports success.
    if (!status)
        return false;
    // The message text belongs to the status, so it must be logged before the release. After a
    // true result the caller must not touch the status again.
    LUMO_LOG("ORT Error: %s", api->GetErrorMessage(status));
    api->ReleaseStatus(status);
    return true;
}

// Maps the ".ort" file at `path` and creates a session over the mapping.
int session_from_mapped_file(const OrtApi *api, OrtEnv *env, OrtSessionOptions *options, const char *path,
                             OrtSession **out_session, const char **out_data, size_t *out_size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "Failed to open memory map file %s at %s:%d\n", path, __FILE__, __LINE__);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        std::fprintf(stderr, "Failed to get file size for %s at %s:%d\n", path, __FILE__, __LINE__);
        ::close(fd);
        return -1;
    }
    // Opening a directory for reading succeeds, so the file kind is checked here. The length check
    // also keeps an empty file away from mmap, which refuses a length of 0.
    if (!S_ISREG(status.st_mode) || status.st_size < kOrtFormatHeaderSize) {
        LUMO_LOG("Model file %s is not an ORT-format model: %lld bytes, %s", path,
                 static_cast<long long>(status.st_size), S_ISREG(status.st_mode) ? "too short" : "not a regular file");
        ::close(fd);
        return -1;
    }
    const auto size = static_cast<size_t>(status.st_size);
    // The mapping is read-only and stays valid after the descriptor is closed, so nothing but the
    // address and size is needed to unmap it later.
    void *mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) {
        std::fprintf(stderr, "Failed to memory map file %s at %s:%d\n", path, __FILE__, __LINE__);
        ::close(fd);
        return -1;
    }
    *out_data = static_cast<const char *>(mapping);
    *out_size = size;
    ::close(fd);
    // The address and size are already with the caller at this point, so even when session
    // creation fails they describe a live mapping. After success the mapping has to outlive the
    // session if the options let ONNX Runtime use the model bytes directly.
    if (log_ort_error(api, api->CreateSessionFromArray(env, mapping, size, options, out_session)))
        return -1;
    return 0;
}

// Lets ONNX Runtime read a model file that is not in ORT format.
int session_from_model_file(const OrtApi *api, OrtEnv *env, OrtSessionOptions *options, const char *path,
                            OrtSession **out_session, const char **out_data, size_t *out_size)
{
    const std::filesystem::file_status status = std::filesystem::status(path);
    if (status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::none) {
        std::fprintf(stderr, "Model directory '%s' does not exist at %s:%d\n", path, __FILE__, __LINE__);
        return -1;
    }
    // The outputs are written only after success; null and 0 then tell the caller that there is no
    // mapping to release.
    if (log_ort_error(api, api->CreateSession(env, path, options, out_session)))
        return -1;
    *out_data = nullptr;
    *out_size = 0;
    return 0;
}

// Text made of blanks only gives an empty string, because the second loop stops at `begin`. The
// casts are needed because isspace is undefined for negative char values, which bytes above 127
// can be.
std::string trim_copy(const std::string &text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Works on A to Z alone and so does not depend on the locale; other bytes stay as they are.
std::string ascii_lowercase(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Maps the short and long spellings, in either case, to the one name that
// ort_append_execution_providers compares with: "CoreMLExecutionProvider" becomes "coreml". An
// unknown name passes through in lower case and is turned down there, not here.
std::string normalised_provider_name(const std::string &piece)
{
    const std::string name = ascii_lowercase(piece);
    if (name == "cpu" || name == "cpuexecutionprovider")
        return "cpu";
    if (name == "coreml" || name == "coremlexecutionprovider")
        return "coreml";
    if (name == "nnapi" || name == "nnapiprovider" || name == "nnapiexecutionprovider")
        return "nnapi";
    return name;
}

// Releases the type information it was made from when it goes.
class TypeInfo {
public:
    // Takes over both the status and the information. After an error `info_` is null, which get()
    // passes on and the query functions turn into an empty shape or an undefined type.
    TypeInfo(const OrtApi *api, OrtStatus *status, OrtTypeInfo *info) : api_(api), info_(info)
    {
        if (log_ort_error(api, status))
            info_ = nullptr;
    }
    ~TypeInfo()
    {
        if (info_)
            api_->ReleaseTypeInfo(info_);
    }
    // A copy would release the same information twice. The functions below can still return a
    // TypeInfo by value, because the returned temporary is built directly in the caller's
    // variable.
    TypeInfo(const TypeInfo &) = delete;
    TypeInfo &operator=(const TypeInfo &) = delete;

    OrtTypeInfo *get() const { return info_; }

private:
    const OrtApi *api_;
    OrtTypeInfo *info_;
};

TypeInfo input_type_info(const OrtApi *api, OrtSession *session, int index)
{
    OrtTypeInfo *info = nullptr;
    // The call stands in its own statement so that `info` is filled before it is passed on; the
    // evaluation order of constructor arguments is not fixed. The two functions after this one do
    // the same.
    OrtStatus *status = api->SessionGetInputTypeInfo(session, static_cast<size_t>(index), &info);
    return TypeInfo(api, status, info);
}

TypeInfo output_type_info(const OrtApi *api, OrtSession *session, int index)
{
    OrtTypeInfo *info = nullptr;
    OrtStatus *status = api->SessionGetOutputTypeInfo(session, static_cast<size_t>(index), &info);
    return TypeInfo(api, status, info);
}

TypeInfo value_type_info(const OrtApi *api, const OrtValue *value)
{
    OrtTypeInfo *info = nullptr;
    OrtStatus *status = api->GetTypeInfo(value, &info);
    return TypeInfo(api, status, info);
}

// The result points into `info`: it must not be released and is valid only while `info` lives. It
// is null for missing information, for a failed cast and, without a log line, for a type that is
// not a tensor, such as a sequence or a map.
const OrtTensorTypeAndShapeInfo *tensor_info(const OrtApi *api, OrtTypeInfo *info)
{
    if (!info)
        return nullptr;
    const OrtTensorTypeAndShapeInfo *tensor = nullptr;
    if (log_ort_error(api, api->CastTypeInfoToTensorInfo(info, &tensor)))
        return nullptr;
    return tensor;
}

// Writes one line for the time and one for each input, for example "tokens = [1, 16]". An input
// whose shape can't be read, and a scalar, both show as "[]".
void log_run_timing(const OrtApi *api, const char *label, double milliseconds, const char *const *input_names,
                    const OrtValue *const *inputs, size_t input_count)
{
    LUMO_LOG("ORT Run %s took %.2f ms for inputs:", label, milliseconds);
    for (size_t i = 0; i < input_count; ++i) {
        std::string text = std::string(input_names[i]) + " = [";
        const std::vector<int64_t> shape = ort_get_value_shape(api, inputs[i]);
        for (size_t d = 0; d < shape.size(); ++d)
            text += (d ? ", " : "") + std::to_string(shape[d]);
        text += "]";
        LUMO_LOG("%s", text.c_str());
    }
}

} // namespace

// The status goes back unlogged, and the caller has to check and release it.
OrtStatus *ort_create_env(const OrtApi *api, OrtLoggingLevel level, const char *log_id, OrtEnv **out)
{
    return api->CreateEnv(level, log_id, out);
}

// Returns 0 on success and -1 on failure, with the reason already logged. The text of the path
// alone picks the route; the content is not looked at here. After success, a non-null `out_data`
// means the caller holds a mapping of `out_size` bytes.
int ort_session_from_path(const OrtApi *api, OrtEnv *env, OrtSessionOptions *options, const char *path,
                          OrtSession **out_session, const char **out_data, size_t *out_size)
{
    if (std::string_view(path).find(".ort") != std::string_view::npos)
        return session_from_mapped_file(api, env, options, path, out_session, out_data, out_size);
    return session_from_model_file(api, env, options, path, out_session, out_data, out_size);
}

// The bytes stay the caller's. With options from ort_configure_ort_file_session they are used in
// place, so they must remain valid and unchanged as long as the session exists.
int ort_session_from_memory(const OrtApi *api, OrtEnv *env, OrtSessionOptions *options, const uint8_t *data,
                            size_t size, OrtSession **out_session)
{
    if (!api) {
        LUMO_LOG("Error: ort_api is nullptr");
        return -1;
    }
    if (!data) {
        LUMO_LOG("Error: data is nullptr");
        return -1;
    }
    if (log_ort_error(api, api->CreateSessionFromArray(env, data, size, options, out_session)))
        return -1;
    return 0;
}

void ort_maybe_force_single_thread(const OrtApi *api, OrtSessionOptions *options)
{
    const char *value = std::getenv("LUMO_ORT_SINGLE_THREAD");
    // Unset, empty and exactly "0" leave the options alone. Any other value turns the limit on,
    // even "false".
    if (!value || value[0] == '\0' || std::string_view(value) == "0")
        return;
    // The two pools are separate: one works inside an operator, the other runs operators side by
    // side. Each is limited to one thread, and a call that fails is logged without stopping the
    // next.
    log_ort_error(api, api->SetIntraOpNumThreads(options, 1));
    log_ort_error(api, api->SetInterOpNumThreads(options, 1));
    log_ort_error(api, api->SetSessionExecutionMode(options, ORT_SEQUENTIAL));
}

void ort_configure_ort_file_session(const OrtApi *api, OrtSessionOptions *options)
{
    log_ort_error(api, api->SetSessionGraphOptimizationLevel(options, ORT_ENABLE_EXTENDED));
    // Names the format outright, so ONNX Runtime does not have to work it out from the model.
    // These options therefore suit ORT-format models only.
    log_ort_error(api, api->AddSessionConfigEntry(options, "session.load_model_format", "ORT"));
    // The session reads from the given buffer instead of a copy, which saves memory but ties the
    // buffer's lifetime to the session's.
    log_ort_error(api, api->AddSessionConfigEntry(options, "session.use_ort_model_bytes_directly", "1"));
    // The session uses allocators registered with the environment, so those have to be registered
    // before the session is created.
    log_ort_error(api, api->AddSessionConfigEntry(options, "session.use_env_allocators", "1"));
    // Prepacking would keep rearranged copies of weights beside the originals; turning it off
    // trades some speed for memory.
    log_ort_error(api, api->AddSessionConfigEntry(options, "session.disable_prepacking", "1"));
    log_ort_error(api, api->DisableCpuMemArena(options));
}

// The status of Run is returned in both branches, and the caller releases it. With timing on, the
// log lines are written even when the run failed, and `label` and the input names are then read as
// C strings.
OrtStatus *ort_run(const OrtApi *api, OrtSession *session, const char *const *input_names,
                   const OrtValue *const *inputs, size_t input_count, const char *const *output_names,
                   size_t output_count, OrtValue **outputs, const char *label, bool log_timing)
{
    if (!log_timing)
        return api->Run(session, nullptr, input_names, inputs, input_count, output_names, output_count, outputs);
    // The steady clock can't jump when the system time is set. The elapsed nanoseconds are divided
    // by 1e6, so 2500000 is logged as 2.50 ms.
    const auto start = std::chrono::steady_clock::now();
    OrtStatus *status =
        api->Run(session, nullptr, input_names, inputs, input_count, output_names, output_count, outputs);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    log_run_timing(api, label, static_cast<double>(elapsed.count()) / 1e6, input_names, inputs, input_count);
    return status;
}

// Turns a comma-separated list into normalised names in their given order, with duplicates kept: "
// CPU, NnapiExecutionProvider" gives "cpu" and "nnapi". Blank text means no choice and gives an
// empty list.
std::vector<std::string> ort_parse_provider_names(const std::string &text)
{
    std::vector<std::string> providers;
    if (trim_copy(text).empty())
        return providers;
    size_t begin = 0;
    while (true) {
        const size_t comma = text.find(',', begin);
        // Without a further comma the count is npos, which takes the rest of the text. In "cpu,"
        // the last piece begins at the end of the text, is empty and so throws, as does the middle
        // of "cpu,,nnapi".
        const std::string piece = trim_copy(text.substr(begin, comma == std::string::npos ? comma : comma - begin));
        if (piece.empty())
            throw std::invalid_argument("ort_providers contains an empty provider name");
        providers.push_back(normalised_provider_name(piece));
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    return providers;
}

// Adds the providers in list order, which ONNX Runtime takes as their order of preference. It
// stops at the first failure and returns that status for the caller to release; providers added
// before it stay in `options`. Names must already be in the form ort_parse_provider_names
// produces, since "CPU" would be unknown here.
OrtStatus *ort_append_execution_providers(const OrtApi *api, OrtSessionOptions *options,
                                          const std::vector<std::string> &providers,
                                          const OrtExecutionProviderOptions *provider_options)
{
    // CoreML's settings have no provider to go to on Linux.
    (void)provider_options;
    // Nothing to do counts as success, and ONNX Runtime then falls back on its default CPU
    // provider.
    if (!api || !options || providers.empty())
        return nullptr;
    for (const std::string &name : providers) {
        if (name == "cpu") {
            // The 0 turns off the memory arena for this provider.
            if (OrtStatus *status = OrtSessionOptionsAppendExecutionProvider_CPU(options, 0))
                return status;
        } else if (name == "coreml") {
            return api->CreateStatus(ORT_INVALID_ARGUMENT, "CoreML execution provider is not available on Linux");
        } else if (name == "nnapi") {
            return api->CreateStatus(ORT_INVALID_ARGUMENT,
                                     "NNAPI execution provider is not available on this platform");
        } else {
            const std::string message = "Unknown ONNX Runtime execution provider: " + name;
            // CreateStatus copies the text, so the local string may go out of scope.
            return api->CreateStatus(ORT_INVALID_ARGUMENT, message.c_str());
        }
    }
    return nullptr;
}

// `info` may be null and stays the caller's. An empty result stands for a failure or a non-tensor,
// but also for a scalar, which has no dimensions. Dynamic dimensions of a model input or output
// are reported as -1, so check the values before multiplying them.
std::vector<int64_t> ort_get_shape(const OrtApi *api, OrtTypeInfo *info)
{
    const OrtTensorTypeAndShapeInfo *tensor = tensor_info(api, info);
    if (!tensor)
        return {};
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    log_ort_error(api, api->GetTensorElementType(tensor, &type));
    size_t count = 0;
    if (log_ort_error(api, api->GetDimensionsCount(tensor, &count)))
        return {};
    // GetDimensions fills a buffer of the caller's, so the vector needs its full length
    // beforehand.
    std::vector<int64_t> shape(count, 0);
    log_ort_error(api, api->GetDimensions(tensor, shape.data(), shape.size()));
    return shape;
}

// A null `info`, a non-tensor and a failed query all give the undefined type, so callers have one
// value to test.
ONNXTensorElementDataType ort_get_type(const OrtApi *api, OrtTypeInfo *info)
{
    const OrtTensorTypeAndShapeInfo *tensor = tensor_info(api, info);
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    if (!tensor || log_ort_error(api, api->GetTensorElementType(tensor, &type)))
        return ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    return type;
}

std::vector<int64_t> ort_get_input_shape(const OrtApi *api, OrtSession *session, int index)
{
    // The named local keeps the type information alive until ort_get_shape has copied the
    // dimensions out. The other queries below depend on the same lifetime.
    const TypeInfo info = input_type_info(api, session, index);
    return ort_get_shape(api, info.get());
}

ONNXTensorElementDataType ort_get_input_type(const OrtApi *api, OrtSession *session, int index)
{
    const TypeInfo info = input_type_info(api, session, index);
    return ort_get_type(api, info.get());
}

std::vector<int64_t> ort_get_output_shape(const OrtApi *api, OrtSession *session, int index)
{
    const TypeInfo info = output_type_info(api, session, index);
    return ort_get_shape(api, info.get());
}

ONNXTensorElementDataType ort_get_output_type(const OrtApi *api, OrtSession *session, int index)
{
    const TypeInfo info = output_type_info(api, session, index);
    return ort_get_type(api, info.get());
}

// Reads the shape of an actual value rather than the model's declaration, so the dimensions are
// concrete. log_run_timing uses it for the inputs of a run.
std::vector<int64_t> ort_get_value_shape(const OrtApi *api, const OrtValue *value)
{
    const TypeInfo info = value_type_info(api, value);
    return ort_get_shape(api, info.get());
}

ONNXTensorElementDataType ort_get_value_type(const OrtApi *api, const OrtValue *value)
{
    const TypeInfo info = value_type_info(api, value);
    return ort_get_type(api, info.get());
}
