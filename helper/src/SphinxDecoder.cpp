#include "SphinxDecoder.h"

#include "FolderSize.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace ravlo::helper {

namespace fs = std::filesystem;

namespace {

struct ModelFiles {
    fs::path acoustic, language, dictionary;
};

ModelFiles filesIn(const fs::path &folder)
{
    return {folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"};
}

void requireFile(const fs::path &path)
{
    std::error_code error;
    if (!fs::exists(path, error))
        throw std::runtime_error("the speech model is missing " + path.string());
}

std::vector<int16> pcmOf(const std::vector<float> &samples)
{
    std::vector<int16> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<int16>(std::lround(std::clamp(samples[i], -1.0F, 1.0F) * 32767.0F));
    return pcm;
}

std::string lowerAscii(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

fs::path SphinxDecoder::defaultModelFolder()
{
    return fs::path(RAVLO_SPHINX_MODEL_DIR);
}

SphinxDecoder::SphinxDecoder(const fs::path &modelFolder)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });
    const ModelFiles files = filesIn(modelFolder);
    requireFile(files.acoustic / "mdef");
    requireFile(files.language);
    requireFile(files.dictionary);
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.acoustic.c_str(), "-lm",
                                   files.language.c_str(), "-dict", files.dictionary.c_str(), nullptr);
    if (config == nullptr)
        throw std::runtime_error("the speech model's settings were refused");
    decoder_ = ps_init(config);
    cmd_ln_free_r(config);
    if (decoder_ == nullptr)
        throw std::runtime_error("the speech model could not be loaded from " + modelFolder.string());
    ps_add_word(decoder_, "rv", "AA R V IY", TRUE);
}

SphinxDecoder::~SphinxDecoder()
{
    if (decoder_ != nullptr)
        ps_free(decoder_);
}

std::string SphinxDecoder::decode(const std::vector<float> &samples)
{
    if (samples.empty())
        return {};
    const std::vector<int16> pcm = pcmOf(samples);
    if (ps_start_utt(decoder_) < 0)
        throw std::runtime_error("the recogniser could not start");
    const int processed = ps_process_raw(decoder_, pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(decoder_);
    if (processed < 0)
        throw std::runtime_error("the recogniser could not decode the recording");
    int32 score = 0;
    const char *hypothesis = ps_get_hyp(decoder_, &score);
    return hypothesis ? lowerAscii(hypothesis) : std::string();
}

std::uintmax_t SphinxDecoder::modelBytes(const fs::path &modelFolder)
{
    const ModelFiles files = filesIn(modelFolder);
    std::error_code error;
    std::uintmax_t total = FolderSize::bytes(files.acoustic);
    for (const auto &file : {files.language, files.dictionary}) {
        const auto size = fs::file_size(file, error);
        if (!error)
            total += size;
    }
    return total;
}

} // namespace ravlo::helper
