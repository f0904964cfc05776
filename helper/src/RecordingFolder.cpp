/*
 * Stores each recording as a file of raw sample bytes and controls when it appears under its final
 * name. `draft` checks the id, writes and syncs the ".part" file and hands back a `Draft`, whose
 * `place` renames it and whose destructor deletes it if that never happened. The functions taking
 * a file name check its form before building a path, and the listings filter by the same test. The
 * class takes no lock itself, so callers changing rows and recordings together must hold `lock()`.
 */
#include "RecordingFolder.h"

#include "FolderSize.h"
#include "RandomId.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace ravlo::helper {

namespace fs = std::filesystem;

namespace {

// Shifting the bit pattern fixes the byte order whatever the machine's own: 1.0f is 0x3F800000 and
// becomes 00 00 80 3F.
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

// One write may take only part of the data, so the loop advances by what was accepted and retries
// when a signal interrupts it. An empty recording succeeds without a call.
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

constexpr std::string_view kDraftSuffix = ".part";

bool isDraftName(const std::string &fileName)
{
    // The suffix test comes first because it guarantees that the subtraction cannot wrap below
    // zero for a short name.
    return fileName.ends_with(kDraftSuffix) &&
           RecordingFolder::isRecordingName(fileName.substr(0, fileName.size() - kDraftSuffix.size()));
}

std::string draftOf(const std::string &fileName)
{
    return fileName + std::string(kDraftSuffix);
}

// Reads `errno`, so it must be called before anything else can overwrite the failed call's value.
std::runtime_error folderFailure(const char *what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

RecordingFolder::Draft::Draft(fs::path folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName))
{}

RecordingFolder::Draft::Draft(Draft &&other) noexcept
    : folder_(std::move(other.folder_)), fileName_(std::move(other.fileName_)), pending_(other.pending_)
{
    // Without this the moved-from object's destructor would delete the file the new owner still
    // has to place.
    other.pending_ = false;
}

RecordingFolder::Draft::~Draft()
{
    if (pending_)
        ::unlink((folder_ / draftOf(fileName_)).c_str());
}

void RecordingFolder::Draft::place()
{
    // A rename within one folder swaps the name in one step and replaces a file already there. On
    // failure `pending_` stays true, so the destructor still removes the draft.
    if (::rename((folder_ / draftOf(fileName_)).c_str(), (folder_ / fileName_).c_str()) != 0)
        throw folderFailure("cannot put a recording in place");
    pending_ = false;
}

bool RecordingFolder::isRecordingName(const std::string &fileName)
{
    // 20 is the 16 characters of the id plus the 4 of ".f32"; checking the size first keeps
    // `substr` within the text.
    return fileName.size() == 20 && fileName.ends_with(".f32") && RandomId::looksValid(fileName.substr(0, 16));
}

RecordingFolder::Draft RecordingFolder::draft(const std::string &utteranceId, const std::vector<float> &samples)
{
    if (!RandomId::looksValid(utteranceId))
        throw std::runtime_error("not an utterance id made by the engine");
    const std::string name = utteranceId + ".f32";
    const fs::path temporary = folder_ / draftOf(name);
    // A leftover draft of the same name is emptied and reused, while a symbolic link at that name
    // makes the open fail instead of being written through.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw folderFailure("cannot write a recording");
    Draft draft(folder_, name); // from here on the temporary file goes when writing fails
    const std::vector<unsigned char> bytes = littleEndianBytes(samples);
    // The sync has to succeed before the draft counts as written, so that a later rename cannot
    // expose a name whose samples never reached the disk.
    const bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // `close` may change `errno`, so the write's error is saved here and restored for the message.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        errno = writeError;
        throw folderFailure("cannot write a recording");
    }
    return draft;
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
    for (const std::string &name : recordingNames()) {
        if (::unlink((folder_ / name).c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::vector<std::string> RecordingFolder::regularFiles(bool (*accept)(const std::string &)) const
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error midway ends the loop with
    // the names found so far. The separate `kind` means one unreadable entry is skipped without
    // stopping the rest.
    for (fs::directory_iterator it(folder_, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code kind;
        if (accept(name) && it->symlink_status(kind).type() == fs::file_type::regular)
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> RecordingFolder::recordingNames() const
{
    return regularFiles(&RecordingFolder::isRecordingName);
}

std::vector<std::string> RecordingFolder::draftNames() const
{
    std::vector<std::string> names = regularFiles(&isDraftName);
    // Stripping ".part" gives the form that `placeDraft` and `removeDraft` expect, since both add
    // the suffix themselves.
    for (std::string &name : names)
        name.resize(name.size() - kDraftSuffix.size());
    return names;
}

bool RecordingFolder::placeDraft(const std::string &fileName)
{
    if (!isRecordingName(fileName))
        return false;
    return ::rename((folder_ / draftOf(fileName)).c_str(), (folder_ / fileName).c_str()) == 0;
}

bool RecordingFolder::removeDraft(const std::string &fileName)
{
    if (!isRecordingName(fileName))
        return false;
    return ::unlink((folder_ / draftOf(fileName)).c_str()) == 0;
}

bool RecordingFolder::contains(const std::string &fileName) const
{
    struct stat info {};
    // `lstat` does not follow links, so a link with a recording's name does not count, matching
    // `regularFiles`.
    return isRecordingName(fileName) && ::lstat((folder_ / fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::uint64_t RecordingFolder::bytes() const
{
    return FolderSize::bytes(folder_);
}

} // namespace ravlo::helper
