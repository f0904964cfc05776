#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ravlo::helper::testing {

// Runs a program (its path first) and waits for it; throws std::runtime_error when it cannot be
// started or does not exit with 0.
void runTool(std::vector<std::string> arguments);

// Speech made at test time: flite speaks `text` in `voice` into a WAV file, sox turns it into
// 16 kHz mono 32-bit float samples. Throws std::runtime_error when either tool fails.
class Speech {
public:
    static std::vector<float> say(const std::string &text, const std::string &voice,
                                  const std::filesystem::path &workFolder);
};

} // namespace ravlo::helper::testing
