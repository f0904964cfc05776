/*
 * Edits history lists that mix engine rows with the application's own: keep() adds a row and
 * enforces the limit, carriedOver() merges own rows into a refreshed list.
 */
#include "KeptRecording.h"

#include <algorithm>

namespace ravlo {

QString KeptRecording::localID()
{
    static qint64 made = 0;
    return QStringLiteral("local-%1").arg(++made);
}

QList<HistoryEntry> KeptRecording::keep(QList<HistoryEntry> history, HistoryEntry row)
{
    history.prepend(std::move(row));
    // Counts only rows with a recording, so text rows are never removed; a sixth recording makes
    // the count 6, above 5, and goes.
    qsizetype kept = 0;
    // Newest first: the recordings past the limit are the oldest.
    history.removeIf([&kept](const HistoryEntry &entry) { return entry.recording && ++kept > kLimit; });
    return history;
}

QList<HistoryEntry> KeptRecording::carriedOver(const QList<HistoryEntry> &current, QList<HistoryEntry> fromEngine)
{
    for (const HistoryEntry &own : current) {
        if (!own.local)
            continue;
        // The first row older than this one, or the end if none is; searched anew each time
        // because the insertion invalidates iterators.
        const auto later = std::find_if(fromEngine.begin(), fromEngine.end(),
                                        [&own](const HistoryEntry &entry) { return entry.date < own.date; });
        fromEngine.insert(later, own);
    }
    return fromEngine;
}

} // namespace ravlo
