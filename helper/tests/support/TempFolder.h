#pragma once

#include <filesystem>
#include <string>

namespace ravlo::helper::testing {

// A private temporary folder (mkdtemp under $TMPDIR or /tmp), removed with everything in it
// when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace ravlo::helper::testing
