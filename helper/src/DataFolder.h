#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ravlo::helper {

// Where the engine keeps its files. The data folder is $CORVANEL_HOME when the supervisor set
// it to an absolute path, else the folder of the socket (the supervisor puts the socket in the
// data folder). Inside it the engine owns only engine/:
//
//   engine/store.sqlite3   the store (SQLite)
//   engine/recordings/     kept recordings, one <utterance id>.f32 file each
//   engine/models/         models the engine may cache; never the one in use
//
// Every folder is created with mode 0700. No path here is ever made from request text.
class DataFolder {
public:
    static std::filesystem::path choose(const std::string &socketPath, const std::optional<std::string> &corvanelHome);

    // Creates the folders; throws std::runtime_error when that fails.
    explicit DataFolder(std::filesystem::path root);

    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path engineFolder() const { return root_ / "engine"; }
    std::filesystem::path storeFile() const { return engineFolder() / "store.sqlite3"; }
    std::filesystem::path recordingsFolder() const { return engineFolder() / "recordings"; }
    std::filesystem::path modelsFolder() const { return engineFolder() / "models"; }

private:
    std::filesystem::path root_;
};

} // namespace ravlo::helper
