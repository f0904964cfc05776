#pragma once

#include "HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace ravlo {

// Today's figures of the tray and the home pane, computed from the history's entries dated at
// or after the start of today; a recording not transcribed yet does not count.
struct TodayCounters {
    static constexpr char16_t kNone = u'\u2014'; // "—", shown when a figure has no value

    int words = 0;                                  // words dictated today
    QString wordsPerMinute = QString(QChar(kNone)); // "105", or "—" with 1 s of audio or less
    QString medianLatency = QString(QChar(kNone));  // "0.9s", or "—" with no entry today

    // `startOfToday`: the start of the current day in the user's time zone.
    static TodayCounters of(const QList<HistoryEntry> &history, const QDateTime &startOfToday);

    // The non-empty runs of characters between space characters (only U+0020 separates: tabs
    // and line breaks do not).
    static int wordCount(const QString &text);

    friend bool operator==(const TodayCounters &, const TodayCounters &) = default;
};

} // namespace ravlo
