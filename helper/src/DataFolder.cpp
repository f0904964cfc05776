/*
 * Settles the root of the engine's files and makes the private folders below it, throwing when one
 * is missing and cannot be made.
 */
#include "DataFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ravlo::helper {

namespace fs = std::filesystem;

namespace {

void makePrivateFolder(const fs::path &folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + folder.string() + ": " + std::strerror(errno));
    // mkdir also answers EEXIST for a file or a symbolic link; lstat does not follow the link, so
    // both are refused here.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error(folder.string() + " is not a folder");
    if ((info.st_mode & 0777) != 0700)
        ::chmod(folder.c_str(), 0700);
}

} // namespace

fs::path DataFolder::choose(const std::string &socketPath, const std::optional<std::string> &corvanelHome)
{
    if (corvanelHome && !corvanelHome->empty() && fs::path(*corvanelHome).is_absolute())
        return fs::path(*corvanelHome);
    fs::path folder = fs::path(socketPath).parent_path();
    // A bare name such as "engine.sock" has an empty parent path, which stands for the current
    // directory.
    return folder.empty() ? fs::path(".") : folder;
}

DataFolder::DataFolder(fs::path root) : root_(std::move(root))
{
    std::error_code error;
    fs::create_directories(root_, error);
    if (!fs::is_directory(root_))
        throw std::runtime_error("the data folder " + root_.string() + " does not exist and cannot be made");
    // The parent goes first, because mkdir makes one level only.
    makePrivateFolder(engineFolder());
    makePrivateFolder(recordingsFolder());
    makePrivateFolder(modelsFolder());
}

} // namespace ravlo::helper
