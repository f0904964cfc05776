#include "Paths.h"

#include <QDir>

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
    if (!QDir().mkpath(folder))
        return false;
    return ::chmod(QFile::encodeName(folder).constData(), S_IRWXU) == 0;
}

} // namespace ravlo::Paths
