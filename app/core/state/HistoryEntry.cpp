/*
 * Turns the engine's history reply into the rows the application shows, copying field by field.
 */
#include "HistoryEntry.h"

#include "engine/protocol/HistoryReply.h"

#include <cmath>

namespace ravlo {

QList<HistoryEntry> HistoryEntry::fromReply(const HistoryReply &reply)
{
    QList<HistoryEntry> entries;
    entries.reserve(qsizetype(reply.entries.size()));
    for (const HistoryReply::Row &row : reply.entries) {
        // Rounded rather than cut off, to the nearest millisecond: 12.3456 s becomes 12345.6, then
        // 12346 ms.
        const auto ms = qint64(std::llround(row.createdAt * 1000));
        // The fields left out keep their defaults, so an engine row is never local and carries no
        // recording.
        entries.append({row.id, row.text, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), row.appName, row.durationS,
                        row.latencyS, row.edited});
    }
    return entries;
}

} // namespace ravlo
