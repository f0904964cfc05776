/*
 * Looks for a model folder by testing for its marker file, in the bundle first and then in the
 * data folder. find() only supplies the running application's values to findIn(), which holds the
 * order and the release rule.
 */
#include "ModelFolder.h"

#include "base/BundleInfo.h"
#include "base/Paths.h"

#include <QFileInfo>
#include <QJsonValue>

namespace ravlo::ModelFolder {
namespace {

std::optional<QString> holding(const QString &base, const QString &path, const QString &file)
{
    // Without this, an empty base would turn the relative path into one starting at the file
    // system's root.
    if (base.isEmpty())
        return std::nullopt;
    const QString folder = base + QLatin1Char('/') + path;
    if (!QFileInfo(folder + QLatin1Char('/') + file).isFile())
        return std::nullopt;
    return folder;
}

} // namespace

std::optional<QString> find(const Places &places)
{
    return findIn(places, BundleInfo::bundleFolder(), Paths::dataFolder(), isReleaseBuild());
}

std::optional<QString> findIn(const Places &places, const QString &bundleFolder, const QString &dataFolder,
                              bool release)
{
    if (std::optional<QString> folder = holding(bundleFolder, places.bundlePath, places.file))
        return folder;
    if (release)
        return std::nullopt;
    return holding(dataFolder, places.dataPath, places.file);
}

bool isReleaseBuild()
{
    return BundleInfo::info().value(QStringLiteral("RVBuildConfiguration")) == QJsonValue(QStringLiteral("release"));
}

} // namespace ravlo::ModelFolder
