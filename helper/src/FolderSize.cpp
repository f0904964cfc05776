/*
 * Measures and empties folders through the error_code forms of std::filesystem, so a failing entry
 * is passed over instead of throwing. An error of the walk itself ends it, and the sum so far is
 * answered.
 */
#include "FolderSize.h"

#include <system_error>

namespace ravlo::helper {

namespace fs = std::filesystem;

std::uint64_t FolderSize::bytes(const fs::path &folder)
{
    std::uint64_t total = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        // The link test comes first because is_regular_file follows links and would count the
        // target.
        if (it->is_symlink(entryError) || !it->is_regular_file(entryError))
            continue;
        const auto size = it->file_size(entryError);
        // On failure file_size answers the largest value, which would wrap the total.
        if (!entryError)
            total += size;
    }
    return total;
}

std::uint64_t FolderSize::removeContents(const fs::path &folder)
{
    std::uint64_t freed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        const fs::path entry = it->path();
        const bool isFolder = !it->is_symlink(entryError) && it->is_directory(entryError);
        std::uint64_t size = 0;
        if (isFolder) {
            size = bytes(entry);
        } else if (!it->is_symlink(entryError) && it->is_regular_file(entryError)) {
            size = it->file_size(entryError);
        }
        // Counted only when the entire entry went; a folder removed in part adds nothing.
        if (fs::remove_all(entry, entryError) != static_cast<std::uintmax_t>(-1) && !entryError)
            freed += size;
    }
    return freed;
}

} // namespace ravlo::helper
