#pragma once

#include "SpeechDecoder.h"

#include <filesystem>
#include <string>

typedef struct ps_decoder_s ps_decoder_t;

namespace ravlo::helper {

// The recogniser: pocketsphinx with the US English acoustic model, language model and
// pronunciation dictionary of Debian's pocketsphinx-en-us, read in place (read-only). The word
// "RV" that opens the spoken commands is added to the dictionary, so that it can be heard.
class SphinxDecoder : public SpeechDecoder {
public:
    // The model folder of the build (RAVLO_SPHINX_MODEL_DIR).
    static std::filesystem::path defaultModelFolder();

    // Throws std::runtime_error naming what is missing or what failed.
    explicit SphinxDecoder(const std::filesystem::path &modelFolder);
    ~SphinxDecoder() override;
    SphinxDecoder(const SphinxDecoder &) = delete;
    SphinxDecoder &operator=(const SphinxDecoder &) = delete;

    std::string decode(const std::vector<float> &samples) override;

    // Bytes of the model files on disk.
    static std::uintmax_t modelBytes(const std::filesystem::path &modelFolder);

private:
    ps_decoder_t *decoder_ = nullptr;
};

} // namespace ravlo::helper
