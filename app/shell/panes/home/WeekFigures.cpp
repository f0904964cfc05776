#include "WeekFigures.h"

#include <algorithm>
#include <array>

namespace ravlo::shell::week {
namespace {

constexpr int kWeekDays = 7;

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
    // Each day as an interval of milliseconds since the epoch: the entries' dates are read once,
    // as an instant (a date in local time costs a look at the system's zone every time it is
    // compared).
    struct Day {
        qint64 start;
        qint64 end;
    };
    std::array<Day, kWeekDays> spans{};
    QList<DayFigure> days;
    days.reserve(kWeekDays);
    for (int k = kWeekDays - 1; k >= 0; --k) {
        QDateTime start = startOf(todayDate.addDays(-k), zone);
        if (!start.isValid())
            start = today;
        const QDate startDate = start.toTimeZone(zone).date();
        QDateTime end = startOf(startDate.addDays(1), zone);
        if (!end.isValid())
            end = start;
        spans[std::size_t(kWeekDays - 1 - k)] = {start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
        days << DayFigure{locale.dayName(startDate.dayOfWeek(), QLocale::NarrowFormat), 0};
    }
    for (const HistoryEntry &entry : entries) {
        if (!entry.date.isValid())
            continue;
        const qint64 at = entry.date.toMSecsSinceEpoch();
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (at >= spans[i].start && at < spans[i].end)
                days[qsizetype(i)].words += spokenWords(entry.text);
        }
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
