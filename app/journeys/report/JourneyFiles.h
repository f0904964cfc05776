#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <optional>

namespace ravlo::journeys {

// The text files a journey report reads: the target program's log and the dictation log.

// `bytes` as UTF-8 text; none when they are not valid UTF-8 (a byte order mark is kept as the
// character it encodes).
std::optional<QString> strictUtf8(const QByteArray &bytes);

// The lines of `text` split at "\n", empty ones dropped.
QStringList textLines(const QString &text);

// The target's log: each line of `text` parsed as JSON, the objects and arrays kept in order,
// every other line dropped.
QJsonArray padEntries(const QString &text);

// The dictation log: its lines as strings.
QJsonArray dictationLogLines(const QString &text);

// The file at `path` as UTF-8 text; empty when it cannot be read or is not valid UTF-8. Reads
// the whole file: not for the GUI thread.
QString readText(const QString &path);

} // namespace ravlo::journeys
