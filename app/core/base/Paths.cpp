#include "Paths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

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

} // namespace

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

} // namespace ravlo::Paths
