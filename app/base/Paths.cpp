#include "Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo::Paths {
namespace {

const QString kAppFolder = QStringLiteral("Corvanel");

// The variable's value when it is an absolute path, else empty. Tested by its leading '/'
// rather than QDir::isAbsolutePath(), which also takes ":name" (a Qt resource path) for absolute.
QString absoluteEnv(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
}

QString xdgBase(const char *variable, const char *fallbackUnderHome)
{
    if (QString base = absoluteEnv(variable); !base.isEmpty())
        return base;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

// Makes `folder` and its missing parents, each with mode 0700 from the start; folders that
// exist are left as they are. False when a folder cannot be made or a file is in the way.
bool makePrivately(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent == folder || !makePrivately(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) == 0 ||
           (errno == EEXIST && QFileInfo(folder).isDir());
}

// The walk below goes by open descriptors, never by path: each folder is opened relative to the
// folder above it with O_NOFOLLOW, and each entry is looked at, opened and changed relative to its
// open folder. A folder that the engine (which may write below the data folder) swaps with a link
// between the listing and the opening is then refused, instead of being followed out of the tree.

constexpr int kMaxDepth = 64; // the deepest level below the walked folder that is changed

struct CloseFolder {
    void operator()(DIR *folder) const { ::closedir(folder); }
};
using Folder = std::unique_ptr<DIR, CloseFolder>;

// The open folder `fd` as a listing that owns it; null, with `fd` closed, when it cannot be read.
Folder listing(int fd)
{
    Folder folder(::fdopendir(fd));
    if (!folder)
        ::close(fd);
    return folder;
}

// Opens `name` in the folder `parentFd` without following a link, as `flags` says, and only when
// it is still the entry `seen` (same kind, same inode): -1 when it vanished, became a link or
// was replaced since it was looked at.
int openSame(int parentFd, const char *name, int flags, const struct stat &seen, struct stat &opened)
{
    const int fd = ::openat(parentFd, name, flags | O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &opened) != 0 || (opened.st_mode & S_IFMT) != (seen.st_mode & S_IFMT) ||
        opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the open entry `fd` its private mode: 0700 for a folder, a regular file keeps only its
// owner's bits. True when its mode was changed.
bool narrow(int fd, const struct stat &info)
{
    const mode_t mode = info.st_mode & 07777;
    const mode_t wanted = S_ISDIR(info.st_mode) ? mode_t(0700) : mode_t(mode & 0700);
    return wanted != mode && ::fchmod(fd, wanted) == 0;
}

void walk(Folder folder, const QString &path, int depth, QStringList &changed);

// Handles the entry `name` of the open folder `parentFd`: a regular file or a folder is opened
// and narrowed, and a folder is walked in turn; anything else (a link, the engine's socket) and
// an entry that vanished are left alone.
void visit(int parentFd, const char *name, const QString &path, int depth, QStringList &changed)
{
    struct stat seen {};
    if (::fstatat(parentFd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const bool isFolder = S_ISDIR(seen.st_mode);
    if (!isFolder && !S_ISREG(seen.st_mode))
        return;
    struct stat opened {};
    const int fd = openSame(parentFd, name, isFolder ? O_DIRECTORY : O_NONBLOCK, seen, opened);
    if (fd < 0)
        return;
    if (narrow(fd, opened))
        changed << path;
    if (!isFolder || depth >= kMaxDepth) {
        ::close(fd);
        return;
    }
    if (Folder child = listing(fd))
        walk(std::move(child), path, depth + 1, changed);
}

// Visits every entry of the open `folder`, which holds the entries `depth` levels below the
// walked folder.
void walk(Folder folder, const QString &path, int depth, QStringList &changed)
{
    const int fd = ::dirfd(folder.get());
    while (const struct dirent *entry = ::readdir(folder.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        visit(fd, entry->d_name, path + QLatin1Char('/') + QFile::decodeName(entry->d_name), depth, changed);
    }
}

} // namespace

QStringList keepPrivate(const QString &folder)
{
    QStringList changed;
    const QByteArray top = QFile::encodeName(QDir::cleanPath(folder));
    const int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return changed;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && narrow(fd, info))
        changed << folder;
    if (Folder entries = listing(fd))
        walk(std::move(entries), folder, 1, changed);
    return changed;
}

QString dataFolder()
{
    return xdgBase("XDG_DATA_HOME", ".local/share") + QLatin1Char('/') + kAppFolder;
}

QString configFolder()
{
    return xdgBase("XDG_CONFIG_HOME", ".config") + QLatin1Char('/') + kAppFolder;
}

QString cacheFolder()
{
    return xdgBase("XDG_CACHE_HOME", ".cache") + QLatin1Char('/') + kAppFolder;
}

QString preferencesFile()
{
    return configFolder() + QStringLiteral("/preferences.json");
}

QString tempFolder()
{
    if (QString tmp = absoluteEnv("TMPDIR"); !tmp.isEmpty())
        return tmp;
    return QStringLiteral("/tmp");
}

bool ensurePrivateFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (!makePrivately(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes)
{
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return qt_error_string(errno);
    const auto fail = [&](int error, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temporary.constData());
        return qt_error_string(error);
    };
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n < 0 && errno != EINTR)
            return fail(errno, true);
        written += std::max<ssize_t>(n, 0);
    }
    if (::fsync(fd) != 0)
        return fail(errno, true);
    if (::close(fd) != 0)
        return fail(errno, false);
    // rename() replaces the entry at `path` itself: a link there is replaced, not followed.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errno, false);
    return std::nullopt;
}

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    return ensurePrivateFolder(QFileInfo(path).absolutePath()) && !replaceFile(path, bytes);
}

} // namespace ravlo::Paths
