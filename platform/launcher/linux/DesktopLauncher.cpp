/*
 * Hands addresses to the desktop and starts programs from a pool thread. run() answers from the
 * PATH lookup alone, so a start that fails later cannot change its answer.
 */
#include "DesktopLauncher.h"

#include "tasks/Tasks.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

namespace ravlo {

namespace {
Q_LOGGING_CATEGORY(launcherLog, "app")
} // namespace

bool DesktopLauncher::open(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopLauncher::run(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    // Starting a process forks, which the GUI thread does not wait for.
    detached(Pool::work, [path, arguments] {
        // Works on its own copies of path and arguments, as run() may have returned by now.
        if (!QProcess::startDetached(path, arguments))
            qCWarning(launcherLog) << "Could not start" << path;
    });
    return true;
}

} // namespace ravlo
