#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace ravlo {

// The engine's log file (logs/engine.log in the data folder): only the lines worth keeping
// are written, UTF-8, each ending in "\n". A record line starts with a clock time "HH:MM:SS ";
// every other line continues the record before it; the supervisor's own lines are records too
// (record()). Serious records (with "WARNING" or "ERROR") are kept with up to 60 of their
// continuation lines; notable records (with "slow decode", "warm decode" or "release ") are
// kept without them; the rest is dropped. The lines are appended as the dictation log appends
// (DictationLog::append): a file already larger than kLimitBytes is moved to "engine.log.1"
// first, the file is kept at mode 0600, and a link or anything but a regular file in its place
// is refused. Write failures are ignored: the log is a help, never a reason to fail. Used on one
// thread.
class EngineLogFile {
public:
    static constexpr qint64 kLimitBytes = 4'000'000;
    static constexpr int kKeptContinuations = 60;

    explicit EngineLogFile(const QString &path) : path_(path) {}

    // logs/engine.log in the application's data folder (Paths::dataFolder()), whatever the
    // data folder of the supervisor is.
    static QString defaultPath();

    const QString &path() const { return path_; }

    // Writes the kept lines of `lines`; the record state carries over to the next call.
    void persist(const QStringList &lines);

    // The lines of `lines` worth keeping. `continuing` is the running state: the number of
    // continuation lines kept after the last serious record, or none when the current record's
    // continuation lines are not kept.
    static QStringList worthKeeping(const QStringList &lines, std::optional<int> &continuing);

    // Whether `line` starts a record: two digits, ":", two digits, ":", two digits, a space.
    static bool startsRecord(const QString &line);

    // `text` as a record made at `at`: the local clock time "HH:MM:SS", a space, `text`, as the
    // engine writes its own.
    static QString record(std::chrono::system_clock::time_point at, const QString &text);

private:
    QString path_;
    std::optional<int> continuationKept_;
};

} // namespace ravlo
