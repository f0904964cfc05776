#include "RecordingFolder.h"

#include "FolderSize.h"
#include "RandomId.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ravlo::helper {

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> littleEndianBytes(const std::vector<float> &samples)
{
    std::vector<unsigned char> bytes(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + static_cast<std::size_t>(b)] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return bytes;
}

bool writeAll(int fd, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool RecordingFolder::isRecordingName(const std::string &fileName)
{
    return fileName.size() == 20 && fileName.ends_with(".f32") && RandomId::looksValid(fileName.substr(0, 16));
}

std::string RecordingFolder::write(const std::string &utteranceId, const std::vector<float> &samples)
{
    if (!RandomId::looksValid(utteranceId))
        throw std::runtime_error("not an utterance id made by the engine");
    const std::string name = utteranceId + ".f32";
    const fs::path target = folder_ / name;
    const fs::path temporary = folder_ / (name + ".part");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write a recording: " + std::string(std::strerror(errno)));
    const std::vector<unsigned char> bytes = littleEndianBytes(samples);
    const bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write a recording: " + std::string(std::strerror(errno)));
    }
    return name;
}

bool RecordingFolder::remove(const std::string &fileName)
{
    if (!isRecordingName(fileName))
        return false;
    return ::unlink((folder_ / fileName).c_str()) == 0;
}

std::size_t RecordingFolder::removeAll()
{
    std::size_t removed = 0;
    std::error_code error;
    std::vector<fs::path> victims;
    for (fs::directory_iterator it(folder_, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isRecordingName(name))
            victims.push_back(it->path());
    }
    for (const auto &path : victims) {
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

void RecordingFolder::removePartial()
{
    std::error_code error;
    std::vector<fs::path> partial;
    for (fs::directory_iterator it(folder_, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 25 && name.ends_with(".part") && isRecordingName(name.substr(0, 20)))
            partial.push_back(it->path());
    }
    for (const auto &path : partial)
        ::unlink(path.c_str());
}

std::uint64_t RecordingFolder::bytes() const
{
    return FolderSize::bytes(folder_);
}

} // namespace ravlo::helper
