#include "Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <QDirIterator>

#include <cerrno>
#include <fcntl.h>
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

// Narrows one entry, opened without following a link so that a link swapped in after the
// listing changes nothing it leads to. True when its mode was changed.
bool narrow(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool changed = false;
    if (::fstat(fd, &info) == 0) {
        const mode_t mode = info.st_mode & 07777;
        const mode_t wanted = S_ISDIR(info.st_mode) ? mode_t(0700) : S_ISREG(info.st_mode) ? (mode & 0700) : mode;
        changed = wanted != mode && ::fchmod(fd, wanted) == 0;
    }
    ::close(fd);
    return changed;
}

} // namespace

QStringList keepPrivate(const QString &folder)
{
    QStringList changed;
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return changed;
    if (narrow(folder))
        changed << folder;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!entries.fileInfo().isSymLink() && narrow(path))
            changed << path;
    }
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

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    if (!ensurePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace ravlo::Paths
