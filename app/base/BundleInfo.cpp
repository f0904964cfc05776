/*
 * Resolves the install folder through /proc/self/exe and reads the JSON information list below it,
 * each once per process in a function-local static. Each failure tested on the way is logged and
 * ends in an empty object, so callers look keys up without an error path of their own.
 */
#include "BundleInfo.h"

#include "Log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace ravlo::BundleInfo {

QString bundleFolder()
{
    static const QString folder = [] {
        // The canonical path follows the link to the real binary: /opt/ravlo/ravlo gives the
        // folder /opt/ravlo.
        const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return executable.isEmpty() ? QString() : QFileInfo(executable).absolutePath();
    }();
    return folder;
}

const QJsonObject &info()
{
    static const QJsonObject object = [] {
        const QString folder = bundleFolder();
        if (folder.isEmpty()) {
            qCWarning(Log::app) << "The application folder is unknown; reading no information list";
            return QJsonObject();
        }
        return readInfoFile(folder + QStringLiteral("/resources/info.json"));
    }();
    return object;
}

QJsonObject readInfoFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        qCInfo(Log::app) << "No information list at" << path;
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(Log::app) << "Cannot read the information list" << path << ":" << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(Log::app) << "The information list" << path << "is not valid JSON:" << error.errorString();
        return {};
    }
    // Valid JSON can still be an array, such as [1, 2]. object() would return an empty object for
    // it anyway; this test adds the log message.
    if (!document.isObject()) {
        qCWarning(Log::app) << "The information list" << path << "does not hold a JSON object";
        return {};
    }
    return document.object();
}

} // namespace ravlo::BundleInfo
