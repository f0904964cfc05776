#pragma once

#include <cstdint>
#include <filesystem>

namespace ravlo::helper {

// Sizes and clean-up of the engine's own folders. Symbolic links are never followed: a link
// counts as nothing and removing it removes only the link. Errors (a file vanishing meanwhile,
// no permission) leave that entry out; nothing here throws.
class FolderSize {
public:
    // Bytes of the regular files under `folder`.
    static std::uint64_t bytes(const std::filesystem::path &folder);
    // Removes everything inside `folder` (the folder itself stays); answers the bytes freed.
    static std::uint64_t removeContents(const std::filesystem::path &folder);
};

} // namespace ravlo::helper
