// The History pane's decisions: the search, the day grouping and the texts it shows.
#include <shell/panes/history/HistoryGroups.h>
#include <shell/panes/history/HistoryView.h>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

// Pinned so that no result depends on the zone of the machine running the tests. Berlin is two
// hours ahead of UTC in June, and its clock changes serve the daylight saving test.
const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kBerlin);
}

// Sets just these four fields. The others, such as the latency, keep their defaults, so a test
// that needs one sets it on the returned entry.
HistoryEntry dictation(const QString &id, const QString &text, const QDateTime &date,
                       std::optional<QString> app = std::nullopt)
{
    HistoryEntry entry;
    entry.id = id;
    entry.text = text;
    entry.date = date;
    entry.appName = std::move(app);
    return entry;
}

// The ids of each group, as "Title: id id".
QStringList shape(const QList<DayGroup> &groups)
{
    QStringList out;
    // Groups and entries are written in the order they arrive, so comparing the result checks the
    // order as well as the membership. An empty group would show as a bare title.
    for (const DayGroup &group : groups) {
        QStringList ids;
        for (const HistoryEntry &entry : group.entries)
            ids << entry.id;
        out << group.title + QStringLiteral(": ") + ids.join(QLatin1Char(' '));
    }
    return out;
}

// One row of the search table; the name is printed when its check fails.
struct SearchCase {
    const char *name;
    QString text;
    QString query;
    QLocale locale;
    bool matches;
};

TEST(HistorySearch, MatchesRegardlessOfCaseInTheLocaleWithAccentsAndSpacesCounting)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // Lower-casing "I" gives "ı" in Turkish but "i" in English. So "DIŞ KAPI" becomes "dış kapı"
    // under Turkish rules and holds "dış", but "diş kapi" under English rules and does not.
    const SearchCase cases[] = {
        {"capitals find small letters", "move the meeting to noon", "MEETING", english, true},
        {"small letters find capitals", "Send it to KAY", "kay", english, true},
        {"accents still count", "the cafe is closed", QStringLiteral("café"), english, false},
        {"accents in both match", QStringLiteral("the CAFÉ is open"), QStringLiteral("café"), english, true},
        {"one space finds a text with a space", "two words", " ", english, true},
        {"one space misses a text without one", "oneword", " ", english, false},
        {"the query is not trimmed", "ends here", "here ", english, false},
        {"the empty query matches everything", "", "", english, true},
        {"Turkish dotless i under Turkish rules", QStringLiteral("DIŞ KAPI"), QStringLiteral("dış"), turkish, true},
        {"Turkish dotless i under English rules", QStringLiteral("DIŞ KAPI"), QStringLiteral("dış"), english, false},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide those after it.
    for (const SearchCase &c : cases)
        EXPECT_EQ(history::matches(c.text, c.query, c.locale), c.matches) << c.name;
}

TEST(HistorySearch, FiltersTextsOnlyKeepingTheOrder)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime at = berlin(2026, 6, 10, 12, 0);
    // "a" holds both words in its text, "b" holds "Mousepad" only as its application, and "c" has
    // "lunch" in small letters.
    const QList<HistoryEntry> history = {
        dictation("a", "Lunch with Mousepad fans", at, QStringLiteral("Mousepad")),
        dictation("b", "Nothing to see", at, QStringLiteral("Mousepad")),
        dictation("c", "lunch moved", at),
    };
    EXPECT_EQ(history::filtered(history, QString(), english), history);
    const QList<HistoryEntry> lunch = history::filtered(history, QStringLiteral("LUNCH"), english);
    // The size is asserted because the indexing below would run past a shorter list.
    ASSERT_EQ(lunch.size(), 2);
    EXPECT_EQ(lunch[0].id, "a");
    EXPECT_EQ(lunch[1].id, "c");
    // The application's name alone finds only the text that also holds it.
    const QList<HistoryEntry> app = history::filtered(history, QStringLiteral("mousepad"), english);
    ASSERT_EQ(app.size(), 1);
    EXPECT_EQ(app[0].id, "a");
}

TEST(HistoryDays, GroupsByCalendarDayInTheZoneAroundMidnight)
{
    const QDateTime now = berlin(2026, 6, 10, 12, 0);
    // The list is not in date order, so the expected texts also show that each group keeps the
    // order of its input.
    const QList<HistoryEntry> entries = {
        dictation("later", "", berlin(2026, 6, 10, 18, 0)), // later today: still today
        dictation("today", "", berlin(2026, 6, 10, 0, 1)),  // 22:01 UTC the day before
        dictation("yesterday", "", berlin(2026, 6, 9, 23, 59)),
        dictation("dawn", "", berlin(2026, 6, 9, 0, 0)),
        dictation("before", "", berlin(2026, 6, 8, 23, 59)),
        dictation("tomorrow", "", berlin(2026, 6, 11, 9, 0)), // the future: earlier
        dictation("undated", "", QDateTime()),
    };
    // Today is one calendar date, not everything since midnight: 11 June lies after it and lands
    // in Earlier, as does the entry whose date is invalid.
    EXPECT_EQ(shape(HistoryView::days(entries, now, kBerlin)),
              QStringList({"Today: later today", "Yesterday: yesterday dawn", "Earlier: before tomorrow undated"}));
    // The same moments read in UTC fall on other days.
    EXPECT_EQ(shape(HistoryView::days(entries, now, QTimeZone::utc())),
              QStringList({"Today: later", "Yesterday: today yesterday", "Earlier: dawn before tomorrow undated"}));
}

// Yesterday has to be found by stepping the date back, not by subtracting 24 hours, because the
// days used here last 23 and 25 hours.
TEST(HistoryDays, YesterdayIsTheCalendarDayBeforeAcrossADaylightSavingChange)
{
    // Clocks went forward at 02:00 on 29 March 2026 in Berlin: that day had 23 hours, so 24
    // hours before 00:30 on the 30th is still the 28th.
    const QDateTime now = berlin(2026, 3, 30, 0, 30);
    // justBefore is 22.5 hours before now. dayBefore is 23:30 winter time, exactly 24 hours before
    // 00:30 summer time, so subtracting 24 hours would land on the 28th and take that for
    // yesterday.
    const QList<HistoryEntry> spring = {
        dictation("justBefore", "", berlin(2026, 3, 29, 1, 0)),
        dictation("dayBefore", "", berlin(2026, 3, 28, 23, 30)),
    };
    EXPECT_EQ(shape(HistoryView::days(spring, now, kBerlin)),
              QStringList({"Yesterday: justBefore", "Earlier: dayBefore"}));

    // Clocks went back at 03:00 on 25 October 2026: a day of 25 hours is yesterday whole.
    const QDateTime autumnNow = berlin(2026, 10, 26, 0, 30);
    // early is 25 hours and 20 minutes old, so an age limit of 24 hours would drop it from
    // yesterday; its date, the 25th, decides. late is only 20 minutes older but belongs to the
    // 24th.
    const QList<HistoryEntry> autumn = {
        dictation("early", "", berlin(2026, 10, 25, 0, 10)),
        dictation("late", "", berlin(2026, 10, 24, 23, 50)),
    };
    EXPECT_EQ(shape(HistoryView::days(autumn, autumnNow, kBerlin)), QStringList({"Yesterday: early", "Earlier: late"}));
}

TEST(HistoryDays, LeavesOutEmptyGroups)
{
    const QDateTime now = berlin(2026, 6, 10, 12, 0);
    // No entries give no groups at all, not three empty ones.
    EXPECT_TRUE(HistoryView::days({}, now, kBerlin).isEmpty());
    // Earlier has no lower bound: dates in 2026 and 2025 share the one group.
    const QList<HistoryEntry> old = {dictation("x", "", berlin(2026, 5, 1, 9, 0)),
                                     dictation("y", "", berlin(2025, 5, 1, 9, 0))};
    EXPECT_EQ(shape(HistoryView::days(old, now, kBerlin)), QStringList({"Earlier: x y"}));
}

TEST(HistoryTexts, HeaderEmptyStateAndMetaLine)
{
    EXPECT_EQ(history::subtitle(0), QStringLiteral("Everything you dictate, kept on this computer."));
    EXPECT_EQ(history::subtitle(1), QStringLiteral("1 dictations, kept on this computer."));
    // The count is written in plain digits, without a thousands separator.
    EXPECT_EQ(history::subtitle(1204), QStringLiteral("1204 dictations, kept on this computer."));

    EXPECT_EQ(history::emptyTitle(QString()), QStringLiteral("Nothing dictated yet"));
    // The query is quoted untouched, with its leading space and angle brackets, so whoever shows
    // this title has to treat it as plain text.
    EXPECT_EQ(history::emptyTitle(QStringLiteral(" <b>x")), QStringLiteral("Nothing you said matches “ <b>x”"));
    const QString action = QStringLiteral("Hold right Ctrl");
    EXPECT_EQ(history::emptyHint(QString(), true, action), QStringLiteral("Hold right Ctrl anywhere and speak."));
    EXPECT_EQ(history::emptyHint(QString(), false, action),
              QStringLiteral("Keeping recordings is switched off, so nothing is stored here, and there is nothing "
                             "for RAVLO to learn from. Turn it back on in Privacy."));
    // A search outranks the setting: with a query there is no hint, whether recordings are kept or
    // not.
    EXPECT_TRUE(history::emptyHint(QStringLiteral("x"), true, action).isEmpty());
    EXPECT_TRUE(history::emptyHint(QStringLiteral("x"), false, action).isEmpty());

    const QLocale german(QLocale::German, QLocale::Germany);
    HistoryEntry entry = dictation("m", "", berlin(2026, 6, 10, 13, 5), QStringLiteral("Mousepad"));
    // 0.44 rounds down to 0.4. The time follows the German locale, but the latency keeps a decimal
    // point where German would write a comma.
    entry.latencyS = 0.44;
    EXPECT_EQ(history::metaParts(entry, kBerlin, german), QStringList({"Mousepad", "·", "13:05", "·", "0.4s"}));
    // Without an application its separator goes too. 13:05 in Berlin is 11:05 in UTC, and 1.26
    // rounds up to 1.3.
    entry.appName.reset();
    entry.latencyS = 1.26;
    EXPECT_EQ(history::metaParts(entry, QTimeZone::utc(), german), QStringList({"11:05", "·", "1.3s"}));
}

} // namespace
} // namespace ravlo::shell
