#include "Preferences.h"

#include "Log.h"
#include "Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSaveFile>

namespace ravlo {
namespace {

void warnNotWritten(const QString &path, const QString &reason)
{
    qCWarning(Log::app).noquote() << QStringLiteral("cannot write the preferences file %1: %2").arg(path, reason);
}

} // namespace

Preferences::Preferences(QString filePath) : filePath_(std::move(filePath))
{
    readFile();
}

QJsonValue Preferences::value(const QString &key) const
{
    const QMutexLocker lock(&mutex_);
    return values_.value(key);
}

bool Preferences::contains(const QString &key) const
{
    const QMutexLocker lock(&mutex_);
    return values_.contains(key);
}

bool Preferences::boolValue(const QString &key, bool fallback) const
{
    const QJsonValue stored = value(key);
    return stored.isBool() ? stored.toBool() : fallback;
}

bool Preferences::setValue(const QString &key, const QJsonValue &value)
{
    const QMutexLocker lock(&mutex_);
    if (value.isUndefined())
        values_.remove(key);
    else
        values_.insert(key, value);
    return writeFile();
}

bool Preferences::remove(const QString &key)
{
    const QMutexLocker lock(&mutex_);
    if (!values_.contains(key))
        return true;
    values_.remove(key);
    return writeFile();
}

void Preferences::readFile()
{
    QFile file(filePath_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(Log::app).noquote() << QStringLiteral("cannot read the preferences file %1: %2; starting with empty "
                                                        "preferences")
                                             .arg(filePath_, file.errorString());
        damaged_ = true;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        const QString reason =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        qCWarning(Log::app).noquote() << QStringLiteral(
                                             "the preferences file %1 is damaged (%2); starting with empty preferences")
                                             .arg(filePath_, reason);
        damaged_ = true;
        return;
    }
    values_ = document.object();
}

bool Preferences::writeFile()
{
    if (!Paths::ensurePrivateFolder(QFileInfo(filePath_).absolutePath())) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("cannot create the folder of the preferences file %1; preferences not saved")
                   .arg(filePath_);
        return false;
    }
    if (damaged_ && !moveDamagedFileAside())
        return false;
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        warnNotWritten(filePath_, file.errorString());
        return false;
    }
    // The new file is the user's alone, whatever the mode of the one it replaces.
    (void)file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(values_).toJson(QJsonDocument::Compact));
    // commit() flushes the temporary file to disk and renames it over the old file; after any
    // failure it removes the temporary file and leaves the old file untouched.
    if (!file.commit()) {
        warnNotWritten(filePath_, file.errorString());
        return false;
    }
    return true;
}

bool Preferences::moveDamagedFileAside()
{
    if (!QFileInfo::exists(filePath_)) {
        damaged_ = false;
        return true;
    }
    const QString keptPath = filePath_ + QStringLiteral(".damaged");
    if (QFileInfo::exists(keptPath) && !QFile::remove(keptPath)) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("cannot replace %1; the damaged preferences file stays in place and preferences are "
                              "not saved")
                   .arg(keptPath);
        return false;
    }
    if (!QFile::rename(filePath_, keptPath)) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("cannot move the damaged preferences file aside to %1; preferences are not saved")
                   .arg(keptPath);
        return false;
    }
    qCWarning(Log::app).noquote() << QStringLiteral("kept the damaged preferences file as %1").arg(keptPath);
    damaged_ = false;
    return true;
}

} // namespace ravlo
