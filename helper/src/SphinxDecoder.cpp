#include "SphinxDecoder.h"

#include "FolderSize.h"
#include "RandomId.h"
#include "Vocabulary.h"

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

// The search, chosen by measuring speed and word errors side by side with pocketsphinx's
// defaults on synthetic speech in four voices (see helper/README.md): twice as fast, at the
// same word error rate within a fraction of a point.
//  - the 40,000 most likely words of the language model (99.8 % of its unigram mass);
//  - Gaussian scores computed on every second frame, reused in between;
//  - at most 3,000 active HMMs and 10 word exits per frame (the defaults, 30,000 and no
//    limit, only spend time on paths that lose);
//  - narrower beams for the second, flat pass, which only rescores the words the first found.
constexpr std::size_t kVocabularyWords = 40000;
constexpr const char *kSearchSettings[][2] = {
    {"-ds", "2"},
    {"-maxhmmpf", "3000"},
    {"-maxwpf", "10"},
    {"-fwdflatbeam", "1e-56"},
    {"-fwdflatwbeam", "1e-25"},
};

// A file that is removed when it goes out of scope.
struct TemporaryFile {
    fs::path path;
    ~TemporaryFile()
    {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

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
    // The vocabulary goes to pocketsphinx as a dictionary file of its own, in the process's
    // temporary folder (private to the engine in its sandbox), removed once it is read.
    // Only a file this load made is removed: a name already taken is refused, never replaced.
    const fs::path vocabularyPath = fs::temp_directory_path() / ("ravlo-vocabulary-" + RandomId::make() + ".dict");
    Vocabulary::mostLikely(files.language, files.dictionary, kVocabularyWords).writeTo(vocabularyPath);
    const TemporaryFile vocabularyFile{vocabularyPath};
    std::vector<const char *> arguments{"-hmm", files.acoustic.c_str(), "-lm", files.language.c_str(), "-dict",
                                        vocabularyFile.path.c_str()};
    for (const auto &setting : kSearchSettings) {
        arguments.push_back(setting[0]);
        arguments.push_back(setting[1]);
    }
    cmd_ln_t *config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                                      const_cast<char **>(arguments.data()), TRUE);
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
