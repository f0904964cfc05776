#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QMutex>
#include <QString>

namespace ravlo {

// The keys RAVLO keeps in its preferences file.
namespace PreferenceKey {
inline constexpr QLatin1String settings{"ai.corvanel.settings"};                   // the settings document (object)
inline constexpr QLatin1String onboarded{"ai.corvanel.onboarded"};                 // bool
inline constexpr QLatin1String readBrowserFields{"ai.corvanel.readBrowserFields"}; // bool
inline constexpr QLatin1String tourSeen{"ai.corvanel.tour.seen"};                  // bool, written only
inline constexpr QLatin1String retentionDays{"ai.corvanel.retentionDays"};         // int: days recordings are kept
inline constexpr QLatin1String automaticUpdateChecks{"ai.corvanel.updates.automaticChecks"}; // bool, default true
} // namespace PreferenceKey

// The application's preferences: one JSON object in one file (the application uses
// Paths::preferencesFile()), keyed by names such as PreferenceKey::settings.
//
// The file is read once, at construction; afterwards the values in memory are the truth and
// every change writes the whole file again, atomically (Paths::replaceFile: a temporary file
// beside it, flushed to disk, then renamed over it), after creating its folder with mode 0700.
// Make one instance per file: instances do not see each other's changes. Safe to use from any
// thread.
//
// The file name is the application's own: it is opened without following a link and without
// waiting for a writer, and only a regular file of at most kMaxFileBytes is read. A link
// (dangling or not), a FIFO, a device, a folder or a larger file is never followed, waited for
// or read whole; it cannot be read, as below, and a write replaces the entry itself.
//
// Failures never reach the caller as errors; they are logged as warnings in Log::app:
// - a missing file reads as empty preferences;
// - a file that cannot be read or does not hold a JSON object reads as empty preferences.
//   Before the first write replaces it, it is moved aside to "<file>.damaged" (replacing an
//   older one), so what it held is never lost silently; if it cannot be moved aside, writes
//   are skipped and the values stay in memory only.
// - a failed write leaves the values in memory and the file as it was.
class Preferences {
public:
    // The largest preferences file that is read (1 MiB), far above what RAVLO writes.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    explicit Preferences(QString filePath);

    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    QString filePath() const { return filePath_; }

    // The stored value, or an undefined QJsonValue when the key is absent.
    QJsonValue value(const QString &key) const;
    bool contains(const QString &key) const;
    // The stored boolean, or `fallback` when the key is absent or not a boolean.
    bool boolValue(const QString &key, bool fallback = false) const;

    // Stores `value` under `key` and writes the file. An undefined value removes the key.
    // Returns whether the file was written.
    bool setValue(const QString &key, const QJsonValue &value);
    // Removes `key` and writes the file; does nothing when the key is absent. Returns whether
    // the file now matches the values in memory.
    bool remove(const QString &key);

private:
    void readFile();
    bool writeFile();
    bool moveDamagedFileAside();

    const QString filePath_;
    mutable QMutex mutex_;
    QJsonObject values_;
    bool damaged_ = false; // the file on disk could not be read and has not been moved aside yet
};

} // namespace ravlo
