/*
 * Turns the history into what the pane shows: filtered() narrows the entries with matches(),
 * days() splits a list into titled groups, and the remaining functions word the header, the empty
 * state and each row's meta line. Query, time, zone and locale all come in as arguments, and no
 * state is kept between calls.
 */
#include "HistoryGroups.h"

namespace ravlo::shell::history {

bool matches(const QString &text, const QString &query, const QLocale &locale)
{
    if (query.isEmpty())
        return true;
    return locale.toLower(text).contains(locale.toLower(query));
}

QList<HistoryEntry> filtered(const QList<HistoryEntry> &history, const QString &query, const QLocale &locale)
{
    if (query.isEmpty())
        return history;
    QList<HistoryEntry> kept;
    for (const HistoryEntry &entry : history)
        if (matches(entry.text, query, locale))
            kept << entry;
    return kept;
}

QList<DayGroup> days(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone)
{
    // With `now` at 00:10, an entry from 23:55 the evening before is a quarter of an hour old and
    // still goes under Yesterday.
    DayGroup today{QStringLiteral("Today"), {}};
    DayGroup yesterday{QStringLiteral("Yesterday"), {}};
    DayGroup earlier{QStringLiteral("Earlier"), {}};
    // The two days as spans of instants, so that each entry is placed by comparing its instant
    // alone (a search redraws the groups on every keystroke).
    const QDate day = now.isValid() ? now.toTimeZone(zone).date() : QDate();
    // startOfDay() asks the zone for the day's first instant, so a day of 23 or 25 hours gets its
    // true bounds; adding 24 hours would miss them.
    const auto startOf = [&zone](const QDate &date) { return date.startOfDay(zone).toMSecsSinceEpoch(); };
    // Without a valid `now` there is no day to compare with: the bounds stay unused zeros and
    // every entry falls through to Earlier.
    const bool known = day.isValid();
    const qint64 yesterdayStarts = known ? startOf(day.addDays(-1)) : 0;
    const qint64 todayStarts = known ? startOf(day) : 0;
    const qint64 tomorrowStarts = known ? startOf(day.addDays(1)) : 0;
    for (const HistoryEntry &entry : entries) {
        const qint64 at = entry.date.isValid() ? entry.date.toMSecsSinceEpoch() : 0;
        // The spans are half-open, so an entry exactly at midnight belongs to the day that starts
        // there and to no other.
        if (known && entry.date.isValid() && at >= todayStarts && at < tomorrowStarts)
            today.entries << entry;
        else if (known && entry.date.isValid() && at >= yesterdayStarts && at < todayStarts)
            yesterday.entries << entry;
        else
            earlier.entries << entry;
    }
    QList<DayGroup> groups;
    for (DayGroup *group : {&today, &yesterday, &earlier})
        if (!group->entries.isEmpty())
            groups << std::move(*group);
    return groups;
}

QString subtitle(qsizetype count)
{
    if (count > 0)
        return QString::number(count) + QStringLiteral(" dictations, kept on this computer.");
    return QStringLiteral("Everything you dictate, kept on this computer.");
}

QString emptyTitle(const QString &query)
{
    if (query.isEmpty())
        return QStringLiteral("Nothing dictated yet");
    return QStringLiteral("Nothing you said matches “") + query + QStringLiteral("”");
}

QString emptyHint(const QString &query, bool retainAudio, const QString &triggerAction)
{
    if (!query.isEmpty())
        return {};
    if (retainAudio)
        return triggerAction + QStringLiteral(" anywhere and speak.");
    return QStringLiteral("Keeping recordings is switched off, so nothing is stored here, and there is nothing for "
                          "RAVLO to learn from. Turn it back on in Privacy.");
}

QStringList metaParts(const HistoryEntry &entry, const QTimeZone &zone, const QLocale &locale)
{
    QStringList parts;
    const QString separator = QStringLiteral("·");
    if (entry.appName)
        parts << *entry.appName << separator;
    const QTime time = entry.date.isValid() ? entry.date.toTimeZone(zone).time() : QTime();
    // The time part is added even for an invalid date, from a null QTime, so the list keeps its
    // shape.
    parts << locale.toString(time, QLocale::ShortFormat);
    // A recording not transcribed has no latency to show.
    if (!entry.recording)
        parts << separator << QString::asprintf("%.1fs", entry.latencyS);
    return parts;
}

} // namespace ravlo::shell::history
