#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ravlo::helper {

// Kept recordings: raw 32-bit little-endian float samples at 16 kHz, one file per utterance,
// named "<utterance id>.f32" where the id is one the engine made (`RandomId`). Files are
// written whole (a temporary name, then a rename) with mode 0600.
class RecordingFolder {
public:
    explicit RecordingFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Writes the recording; answers the file name. Throws std::runtime_error when it cannot.
    std::string write(const std::string &utteranceId, const std::vector<float> &samples);
    // Removes one recording by the name `write` gave; a name of another form is refused.
    bool remove(const std::string &fileName);
    // Removes every recording; answers how many there were.
    std::size_t removeAll();
    std::uint64_t bytes() const;
    // Removes what an interrupted write left behind.
    void removePartial();

    static bool isRecordingName(const std::string &fileName);

private:
    std::filesystem::path folder_;
};

} // namespace ravlo::helper
