#pragma once

#include <core/state/HistoryEntry.h>

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace ravlo::shell {

// One day group of the History pane: its title ("Today", "Yesterday" or "Earlier") and its
// entries, in the order of the history.
struct DayGroup {
    QString title;
    QList<HistoryEntry> entries;

    friend bool operator==(const DayGroup &, const DayGroup &) = default;
};

// The History pane's decisions, pure and reentrant.
namespace history {

// Whether `text` contains `query` regardless of case under `locale`'s case rules (letters that
// differ only in case match; accents still count). The query is used as typed, never trimmed;
// an empty query matches every text.
bool matches(const QString &text, const QString &query, const QLocale &locale);

// The entries whose text matches `query`, in their order; `history` unchanged for an empty query.
// Only the text is searched, never the application name, the time or the latency.
QList<HistoryEntry> filtered(const QList<HistoryEntry> &history, const QString &query, const QLocale &locale);

// The entries grouped by the calendar day of their date in `zone`: "Today" for the day of `now`,
// "Yesterday" for the calendar day before it (not 24 hours before: a day of a daylight-saving
// change is a day all the same), "Earlier" for everything else, future days and invalid dates
// included. Groups come in that order, without empty ones; the entries keep their order.
QList<DayGroup> days(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone);

// The header's subtitle for a history of `count` entries (the whole history, not the matches):
// "N dictations, kept on this computer." (plural also for one), or "Everything you dictate, kept
// on this computer." for none.
QString subtitle(qsizetype count);

// The empty state's title: "Nothing dictated yet" for an empty query, otherwise
// "Nothing you said matches “<query>”".
QString emptyTitle(const QString &query);

// The empty state's second line for an empty query: "<action> anywhere and speak." while
// recordings are kept, the sentence about keeping recordings otherwise; none for a search.
QString emptyHint(const QString &query, bool retainAudio, const QString &triggerAction);

// A row's meta line parts, in order: the application's name and "·" when there is one, the time
// of `date` in `zone` in `locale`'s short time format, "·", the latency as "%.1fs" (not for a
// recording not transcribed).
QStringList metaParts(const HistoryEntry &entry, const QTimeZone &zone, const QLocale &locale);

} // namespace history
} // namespace ravlo::shell
