/*
 * Gathers what a journey left behind and writes it as one JSON file. writeReport is a coroutine
 * that first adds its closing notes to the log, then fetches the engine's dictionary and both log
 * files, and reads the log's events last, so the closing notes are among them. File work goes to
 * the work pool and comes back through awaited(). Missing inputs become empty members; a failed
 * write ends the task with an error.
 */
#include "JourneyReport.h"

#include "JourneyFiles.h"
#include "JourneySnapshot.h"
#include "PlainJson.h"
#include "WebText.h"

#include "base/DictationLog.h"
#include "core/state/AppState.h"
#include "engine/protocol/EngineRequests.h"
#include "frontapp/FrontApp.h"
#include "journeys/JourneyLog.h"
#include "journeys/measure/JourneyMeasure.h"
#include "tasks/Tasks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ravlo::journeys {

namespace {

// The member `key` of the end snapshot; an empty array when it has none.
QJsonArray arrayOf(const QJsonObject &snapshot, const QString &key)
{
    // toArray() gives an empty array for a missing member and also for one of another type, such
    // as null.
    return snapshot.value(key).toArray();
}

// Writes `bytes` over the file at `path`; the reason when it could not.
std::optional<QString> writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    // QFile buffers, so write() can accept the full count and the disk error show up only at
    // flush().
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    file.close();
    return std::nullopt;
}

} // namespace

namespace reportio {

// The two logs a report holds, read on the work pool.
struct LogTexts {
    QString dictationLog;
    QString padLog;
};

QFuture<LogTexts> readLogs(const QString &dictationLog, const QString &padLog)
{
    // The paths are captured by value because the work runs on another thread, possibly after this
    // call has returned.
    return detached(Pool::work, [dictationLog, padLog] { return LogTexts{readText(dictationLog), readText(padLog)}; });
}

QFuture<std::optional<QString>> writeLater(const QString &path, const QByteArray &bytes)
{
    return detached(Pool::work, [path, bytes] { return writeFile(path, bytes); });
}

} // namespace reportio

void recordWebText(JourneyLog &log, FrontApp &frontApp, std::optional<qint64> targetPid)
{
    if (!targetPid)
        return;
    const std::optional<QString> title = frontApp.windowTitleOf(*targetPid);
    if (!title)
        return;
    // Tests for a decoded text, not for a non-empty one: the title "RWP:" is noted with an empty
    // text.
    if (const std::optional<QString> text = webTextOf(*title))
        log.note(QStringLiteral("web text"), {{QStringLiteral("text"), *text}});
}

Task<> writeReport(AppState &state, JourneyLog &log, Clock &clock, QObject *context, FrontApp &frontApp,
                   ReportPaths paths, std::optional<qint64> targetPid, bool webTitle)
{
    static const QString kEnd = QStringLiteral("end");
    // Only "noted" and "toasts" of this snapshot reach the report; its "terms" are dropped, as the
    // full dictionary reply is requested below.
    const QJsonObject end = co_await snapshot(state, clock, context, kEnd);
    // This note stays in the log even if the write fails later, so a second attempt adds another
    // "memory" event.
    log.note(QStringLiteral("memory"),
             withMeasures({{QStringLiteral("name"), QStringLiteral("end")}}, JourneyMeasure::snapshot()));
    if (webTitle)
        recordWebText(log, frontApp, targetPid);
    const EngineRequests::Reply<JSONValue::Object> dictionary = co_await awaited(dictionaryRequest(state), context);
    const reportio::LogTexts texts =
        co_await awaited(reportio::readLogs(DictationLog::location(), paths.padLog), context);

    const QJsonObject report{
        {QStringLiteral("events"), log.events()},
        {QStringLiteral("pad"), padEntries(texts.padLog)},
        {QStringLiteral("dictionary"), dictionary ? plain(dictionary.value()) : QJsonObject()},
        {QStringLiteral("noted"), arrayOf(end, QStringLiteral("noted"))},
        {QStringLiteral("toasts"), arrayOf(end, QStringLiteral("toasts"))},
        {QStringLiteral("dictation_log"), dictationLogLines(texts.dictationLog)},
    };
    // QJsonObject keeps its keys sorted, so the text has them in order at every level.
    const QByteArray bytes = QJsonDocument(report).toJson(QJsonDocument::Indented);
    const std::optional<QString> failure = co_await awaited(reportio::writeLater(paths.report, bytes), context);
    if (failure)
        throw JourneyError(
            QStringLiteral("the report could not be written to %1: %2").arg(paths.report, *failure).toStdString());
}

} // namespace ravlo::journeys
