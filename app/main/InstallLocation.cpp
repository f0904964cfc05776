#include "InstallLocation.h"

#include "base/BundleInfo.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ravlo::InstallLocation {

namespace {

bool inMountedImage(const QString &path)
{
    return path.startsWith(QLatin1String("/tmp/.mount_"));
}

bool onRemovableMedia(const QString &path)
{
    return path.startsWith(QLatin1String("/media/")) || path.startsWith(QLatin1String("/run/media/"));
}

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

} // namespace

Verdict check(const QString &verifyingBuild, const QString &resolvedBundle)
{
    if (verifyingBuild == QLatin1String("1"))
        return Verdict::installed;
    if (inMountedImage(resolvedBundle))
        return Verdict::translocated;
    if (onRemovableMedia(resolvedBundle))
        return Verdict::wrongLocation;
    return Verdict::installed;
}

// Walks the path part by part; a part that is a link is replaced by its target, which is walked
// in turn. Unlike QFileInfo::canonicalFilePath(), a path that does not exist resolves too.
QString resolved(const QString &path)
{
    // Not cleaned first: ".." after a link leaves the link's target, not the link's folder.
    const QString absolute = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    QStringList pending = absolute.split(u'/', Qt::SkipEmptyParts);
    QString done; // resolved so far, "" for the root
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            done.truncate(std::max<qsizetype>(done.lastIndexOf(u'/'), 0));
            continue;
        }
        const QString next = done + u'/' + part;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(next.toStdString(), error);
        if (error || ++links > kMostLinks) { // not a link (or not there), or a loop
            done = next;
            continue;
        }
        // The raw target: absolute, or relative to the link's folder (`done`).
        const QString target = QString::fromStdString(link.string());
        if (target.startsWith(u'/'))
            done.clear();
        pending = target.split(u'/', Qt::SkipEmptyParts) + pending;
    }
    return done.isEmpty() ? QStringLiteral("/") : done;
}

QString bundlePath()
{
    const QString folder = BundleInfo::bundleFolder();
    return folder.isEmpty() ? QString() : resolved(folder);
}

Verdict current()
{
    return check(qEnvironmentVariable("RAVLO_VERIFYING_BUILD"), bundlePath());
}

QString reason(const QString &resolvedBundle)
{
    return inMountedImage(resolvedBundle) ? QStringLiteral("translocated") : QStringLiteral("wrong_location");
}

} // namespace ravlo::InstallLocation
