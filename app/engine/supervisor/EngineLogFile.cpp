/*
 * Filters batches of engine output and appends the surviving lines to a log file. persist() hands
 * each batch to worthKeeping(), which asks startsRecord() whether a line opens a record and judges
 * it by its words; a line that opens none follows the fate of the record before it. That fate is
 * held in continuationKept_ between calls, so batches must come in the order they were written,
 * and a record split over two batches is still treated as one.
 */
#include "EngineLogFile.h"

#include "base/DictationLog.h"
#include "base/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace ravlo {
namespace {

bool isSerious(const QString &line)
{
    return line.contains(QLatin1String("WARNING")) || line.contains(QLatin1String("ERROR"));
}

bool isNotable(const QString &line)
{
    return line.contains(QLatin1String("slow decode")) || line.contains(QLatin1String("warm decode")) ||
           line.contains(QLatin1String("release "));
}

} // namespace

QString EngineLogFile::defaultPath()
{
    return Paths::dataFolder() + QStringLiteral("/logs/engine.log");
}

void EngineLogFile::persist(const QStringList &lines)
{
    const QStringList kept = worthKeeping(lines, continuationKept_);
    if (kept.isEmpty())
        return;
    Paths::ensurePrivateFolder(QFileInfo(path_).absolutePath());
    DictationLog::append(kept.join(QLatin1Char('\n')) + QLatin1Char('\n'), path_, kLimitBytes);
}

QStringList EngineLogFile::worthKeeping(const QStringList &lines, std::optional<int> &continuing)
{
    QStringList kept;
    for (const QString &line : lines) {
        if (startsRecord(line)) {
            const bool serious = isSerious(line);
            // Zero opens a fresh allowance; none makes the lines after any other record, notable
            // ones included, fall away.
            continuing = serious ? std::optional<int>(0) : std::nullopt;
            if (serious || isNotable(line))
                kept << line;
        } else if (continuing && *continuing < kKeptContinuations) {
            ++*continuing;
            kept << line;
        }
    }
    return kept;
}

bool EngineLogFile::startsRecord(const QString &line)
{
    // The shortest prefix, "12:34:56 ", has nine characters, so the indexes below stay in range.
    if (line.size() < 9)
        return false;
    for (const int digit : {0, 1, 3, 4, 6, 7})
        if (!line[digit].isNumber())
            return false;
    return line[2] == QLatin1Char(':') && line[5] == QLatin1Char(':') && line[8] == QLatin1Char(' ');
}

QString EngineLogFile::record(std::chrono::system_clock::time_point at, const QString &text)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(sinceEpoch.count()).toString(QStringLiteral("HH:mm:ss ")) + text;
}

} // namespace ravlo
