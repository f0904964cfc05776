#include "transcriber.h"

#include "lumo-streaming-model.h"
#include "lumo-streaming-state.h"

#include "string-utils.h"

#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr uint32_t kMaxArchitecture = LUMO_MODEL_ARCH_MEDIUM_STREAMING;

bool isFolder(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string requiredFile(const std::string &folder, const char *name, const char *what)
{
    const std::string file = append_path_component(folder, name);
    if (!isFile(file))
        throw std::runtime_error(std::string("Required ") + what + " file does not exist at path '" + file + "'");
    return file;
}

} // namespace

Transcriber::Transcriber(const TranscriberOptions &options)
    : options_(options), streaming_state_(std::make_unique<LumoStreamingState>())
{
    if (options_.identify_speakers)
        options_.word_timestamps = true;
    switch (options_.model_source) {
    case LUMO_MODEL_SOURCE_FILES:
        load_from_files(options_.model_path, options_.model_arch);
        break;
    case LUMO_MODEL_SOURCE_MEMORY:
    case LUMO_MODEL_SOURCE_MEMORY_FILES:
        throw std::runtime_error("Models from caller memory are not supported by this build (model source " +
                                 std::to_string(options_.model_source) + ")");
    case LUMO_MODEL_SOURCE_NONE:
        break;
    default:
        throw std::runtime_error("Invalid model source: " + std::to_string(options_.model_source));
    }
    // What only the wider library offers is refused rather than quietly left out.
    if (options_.identify_speakers)
        throw std::runtime_error("Speaker identification is not supported by this build");
    if (!options_.spelling_model_path.empty())
        throw std::runtime_error("The spelling model is not supported by this build");
    if (!options_.keyterms.empty() || !options_.context.empty())
        throw std::runtime_error("Key terms are not supported by this build");
}

Transcriber::~Transcriber() = default;

void Transcriber::load_from_files(const char *path, uint32_t model_arch)
{
    if (!path)
        throw std::runtime_error("Model path is null");
    if (model_arch > kMaxArchitecture)
        throw std::runtime_error("Invalid model architecture: " + std::to_string(model_arch));
    const std::string folder = path;
    if (!isFolder(folder))
        throw std::runtime_error("Model directory does not exist at path '" + folder + "'");
    const std::string tokenizer = requiredFile(folder, "tokenizer.bin", "tokenizer");

    if (model_arch >= LUMO_MODEL_ARCH_TINY_STREAMING) {
        auto model = std::make_unique<LumoStreamingModel>(options_.log_ort_run, options_.ort_providers,
                                                          options_.coreml_cache_dir);
        if (const int code = model->load(path, tokenizer.c_str(), int(model_arch)); code != 0)
            throw std::runtime_error("Failed to load Lumo streaming models from " + folder +
                                     ". Error code: " + std::to_string(code));
        streaming_state_->reset(model->config);
        streaming_model_ = std::move(model);
        return;
    }
    requiredFile(folder, "encoder_model.ort", "encoder model");
    requiredFile(folder, "decoder_model_merged.ort", "decoder model");
    throw std::runtime_error("Non-streaming model architectures are not supported by this build (" +
                             std::to_string(model_arch) + ")");
}
