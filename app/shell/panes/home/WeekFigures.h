#pragma once

#include <core/state/HistoryEntry.h>

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace ravlo::shell {

// One day of the Home pane's week chart: its narrow weekday name and the words dictated on it.
struct DayFigure {
    QString day;
    int words = 0;

    friend bool operator==(const DayFigure &, const DayFigure &) = default;
};

namespace week {

// The number of pieces of `text` split on the space character (U+0020) alone, empty pieces not
// counted: tabs and line breaks do not separate words, an empty text counts 0.
int spokenWords(const QString &text);

// The last seven calendar days of `zone` up to the day of `now`, oldest first, today last:
// day k (k = −6 … 0) runs from the start of today moved k calendar days to the start of the day
// after it (an instant inside counts, its end does not); its words are spokenWords() summed
// over the entries dated in it; its label is the narrowest weekday name in `locale`. A start
// the calendar cannot form is today's; an end it cannot form is the start (an empty day).
// Always seven, every count 0 for an empty history.
QList<DayFigure> lastSevenDays(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone,
                               const QLocale &locale);

// The bars' scale: the largest count of the days, or 1 when that is below 2.
int peak(const QList<DayFigure> &days);

// The tallest bar, the shortest one, and how tall a bar stands before it has grown.
inline constexpr double kTallestBar = 120;
inline constexpr double kShortestBar = 6;
inline constexpr double kUngrown = 0.05;

// A bar's height in points for `words` on the scale `peak`, `growth` of the way (0 … 1) from its
// height before growing, max(words × 120 ÷ peak × 0.05, 6), to its grown height,
// max(words × 120 ÷ peak, 6).
double barHeight(int words, int peak, double growth);

} // namespace week
} // namespace ravlo::shell
