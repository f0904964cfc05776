#include "WeekFigures.h"

#include <algorithm>

namespace ravlo::shell::week {
namespace {

constexpr int kDays = 7;

// The start of `date` in `zone`, or none when the calendar cannot form it.
QDateTime startOf(const QDate &date, const QTimeZone &zone)
{
    return date.isValid() ? date.startOfDay(zone) : QDateTime();
}

} // namespace

int spokenWords(const QString &text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c == QLatin1Char(' ');
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QList<DayFigure> lastSevenDays(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone,
                               const QLocale &locale)
{
    const QDate todayDate = now.toTimeZone(zone).date();
    const QDateTime today = startOf(todayDate, zone);
    QList<DayFigure> days;
    days.reserve(kDays);
    for (int k = kDays - 1; k >= 0; --k) {
        const QDate date = todayDate.addDays(-k);
        QDateTime start = startOf(date, zone);
        if (!start.isValid())
            start = today;
        QDateTime end = startOf(start.toTimeZone(zone).date().addDays(1), zone);
        if (!end.isValid())
            end = start;
        DayFigure figure;
        figure.day = locale.dayName(start.toTimeZone(zone).date().dayOfWeek(), QLocale::NarrowFormat);
        for (const HistoryEntry &entry : entries) {
            if (entry.date >= start && entry.date < end)
                figure.words += spokenWords(entry.text);
        }
        days << figure;
    }
    return days;
}

int peak(const QList<DayFigure> &days)
{
    int largest = 0;
    for (const DayFigure &day : days)
        largest = std::max(largest, day.words);
    return largest < 2 ? 1 : largest;
}

double barHeight(int words, int peak, double growth)
{
    const double full = double(words) * kTallestBar / double(std::max(peak, 1));
    const double before = std::max(full * kUngrown, kShortestBar);
    const double after = std::max(full, kShortestBar);
    return before + (after - before) * growth;
}

} // namespace ravlo::shell::week
