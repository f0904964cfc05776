/*
 * Reads a whole file in binary mode into one string and turns a failed open or read into an error
 * text, with the handle closed on each return path by its unique_ptr.
 */
#include "ReadFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace rv {

namespace {

Error failure(const std::string &path, int error)
{
    return Error{path + ": " + std::strerror(error)};
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

Result<std::string> read_file(const std::string &path)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return failure(path, errno);
    std::string content;
    std::error_code size_error;
    // The size only saves reallocations: if it is unavailable or outdated, the loop still reads to
    // the real end.
    if (const auto size = std::filesystem::file_size(path, size_error); !size_error)
        content.reserve(size);
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, got);
        // A short read means end of file or an error. A file of exactly 65536 bytes needs a second
        // read, which returns 0.
        if (got < sizeof buffer) {
            if (std::ferror(file.get()))
                return failure(path, errno != 0 ? errno : EIO);
            break;
        }
    }
    return content;
}

} // namespace rv
