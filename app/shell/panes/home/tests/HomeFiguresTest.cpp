// The Home pane's figures and texts as tables: the greeting by the hour, the rate sentence and
// today's number, the seven days of the week chart in a zone with daylight-saving time, the bars'
// heights, the learning card's values, subtitle and scale, the noted line, the recent detail
// line, and the control points of the learning curve's spline.
#include <shell/panes/home/HomePane.h>
#include <shell/panes/home/HomeTexts.h>
#include <shell/panes/home/Spline.h>
#include <shell/panes/home/WeekFigures.h>
#include <shell/panes/proof/WeeklySeries.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ravlo::shell {
namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

QDateTime berlin(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kBerlin);
}

HistoryEntry dictation(const QString &text, const QDateTime &date)
{
    HistoryEntry entry;
    entry.id = text;
    entry.text = text;
    entry.date = date;
    return entry;
}

QList<int> words(const QList<DayFigure> &days)
{
    QList<int> out;
    for (const DayFigure &day : days)
        out << day.words;
    return out;
}

TEST(HomeTexts, GreetingFollowsTheHourOfTheZone)
{
    struct Case {
        int hour;
        int minute;
        const char *greeting;
    };
    const Case cases[] = {
        {4, 59, "Good evening"},    {5, 0, "Good morning"},  {11, 59, "Good morning"}, {12, 0, "Good afternoon"},
        {16, 59, "Good afternoon"}, {17, 0, "Good evening"}, {23, 59, "Good evening"}, {0, 0, "Good evening"},
    };
    for (const Case &c : cases) {
        const QDateTime at = berlin(2026, 6, 10, c.hour, c.minute);
        EXPECT_EQ(home::greeting(at.toUTC(), kBerlin), QString::fromUtf8(c.greeting)) << c.hour << ":" << c.minute;
    }
    // The hour is the zone's, not UTC's: 04:30 UTC is 06:30 in Berlin's summer.
    EXPECT_EQ(home::greeting(QDateTime(QDate(2026, 6, 10), QTime(4, 30), QTimeZone::utc()), kBerlin),
              QStringLiteral("Good morning"));
}

TEST(HomeTexts, RateSentenceNumberAndHint)
{
    struct Case {
        int words;
        const char *rate;
        const char *sentence;
    };
    const Case cases[] = {
        {0, "\u2014", "words today."},
        {1, "30", "word, at 30 a minute."},
        {1, "\u2014", "word today."},
        {142, "142", "words, at 142 a minute."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(home::rateSentence(c.words, QString::fromUtf8(c.rate)), QString::fromUtf8(c.sentence)) << c.words;

    EXPECT_EQ(home::wordCount(1234, kEnglish), QStringLiteral("1,234"));
    EXPECT_EQ(home::wordCount(0, kEnglish), QStringLiteral("0"));
    EXPECT_EQ(home::wordCount(1234, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1.234"));
    // Grouping is the locale's to show, even where a caller switched it off.
    QLocale plain = kEnglish;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(home::wordCount(1234, plain), QStringLiteral("1,234"));

    EXPECT_EQ(home::hint(QStringLiteral("Hold right Ctrl")), QStringLiteral("Hold right Ctrl to talk in any app"));
}

TEST(WeekFigures, WordsAreSplitOnSpacesAlone)
{
    struct Case {
        const char *text;
        int words;
    };
    const Case cases[] = {
        {"", 0},       {" ", 0},           {"one", 1},          {"two  words", 2}, {" lead", 1},
        {"trail ", 1}, {"line\nbreak", 1}, {"tab\tbetween", 1}, {"a b c", 3},      {"  a   b  ", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(week::spokenWords(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(WeekFigures, SevenDaysOfTheZoneAcrossADaylightSavingChange)
{
    // Sunday 29 March 2026: Berlin moves from 02:00 to 03:00, a day of 23 hours.
    const QDateTime now = berlin(2026, 3, 31, 9);
    const QList<HistoryEntry> history{
        dictation("today at the start", berlin(2026, 3, 31, 0)),
        dictation("tomorrow", berlin(2026, 4, 1, 0)),
        dictation("last second of yesterday", berlin(2026, 3, 30, 23, 59, 59)),
        dictation("short day", berlin(2026, 3, 29, 23, 30)),
        dictation("after the change", berlin(2026, 3, 29, 3, 0)),
        dictation("before", berlin(2026, 3, 29, 1, 59)),
        dictation("the first day", berlin(2026, 3, 25, 0)),
        dictation("too old", berlin(2026, 3, 24, 23, 59, 59)),
    };
    const QList<DayFigure> days = HomePane::lastSevenDays(history, now.toUTC(), kBerlin, kEnglish);
    ASSERT_EQ(days.size(), 7);
    // 25 … 31 March; the day of the change holds 2 + 3 + 1 words, tomorrow's entry no day.
    EXPECT_EQ(words(days), QList<int>({3, 0, 0, 0, 6, 4, 4}));
    QStringList labels;
    for (const DayFigure &day : days)
        labels << day.day;
    EXPECT_EQ(labels, QStringList({"W", "T", "F", "S", "S", "M", "T"}));
}

TEST(WeekFigures, MidnightEdgesAndAnEmptyHistory)
{
    const QDateTime now = berlin(2026, 10, 26, 0); // the Monday after the autumn change, at midnight
    const QList<HistoryEntry> history{
        dictation("start of today", berlin(2026, 10, 26, 0)),
        dictation("start of tomorrow", berlin(2026, 10, 27, 0)),
        // 02:30 happens twice on 25 October: both count for that Sunday of 25 hours.
        dictation("first", QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc())),
        dictation("second", QDateTime(QDate(2026, 10, 25), QTime(1, 30), QTimeZone::utc())),
        dictation("the last hour", berlin(2026, 10, 25, 23, 59, 59)),
    };
    EXPECT_EQ(words(HomePane::lastSevenDays(history, now, kBerlin, kEnglish)), QList<int>({0, 0, 0, 0, 0, 5, 3}));

    const QList<DayFigure> empty = HomePane::lastSevenDays({}, now, kBerlin, kEnglish);
    EXPECT_EQ(words(empty), QList<int>(7, 0));
    EXPECT_EQ(week::peak(empty), 1);
}

TEST(WeekFigures, BarHeightsOnTheirPeak)
{
    const auto days = [](QList<int> counts) {
        QList<DayFigure> out;
        for (const int count : counts)
            out << DayFigure{QStringLiteral("M"), count};
        return out;
    };
    struct Case {
        QList<int> counts;
        int peak;
    };
    const Case peaks[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 1},
        {{0, 0, 0, 0, 0, 0, 1}, 1},
        {{0, 2, 0, 0, 0, 0, 1}, 2},
        {{200, 20, 0, 0, 0, 0, 7}, 200},
    };
    for (const Case &c : peaks)
        EXPECT_EQ(week::peak(days(c.counts)), c.peak);

    struct Bar {
        int words;
        int peak;
        double growth;
        double height;
    };
    const Bar bars[] = {
        {0, 1, 0, 6},     {0, 1, 1, 6},                              // an empty day keeps its stub
        {1, 1, 0, 6},     {1, 1, 1, 120},                            // the single busiest word
        {200, 200, 0, 6}, {200, 200, 1, 120},                        // 200 × 120 ÷ 200 × 0.05 = 6 before growing
        {20, 200, 1, 12}, {20, 200, 0, 6},    {1000, 1000, 0.5, 63}, // halfway from 6 to 120
    };
    for (const Bar &b : bars)
        EXPECT_DOUBLE_EQ(week::barHeight(b.words, b.peak, b.growth), b.height)
            << b.words << " of " << b.peak << " at " << b.growth;
}

TEST(LearningFigures, ValuesSubtitleAndScale)
{
    struct Case {
        WeeklySeries weeks;
        std::vector<double> values;
        const char *subtitle;
        double top;
    };
    const Case cases[] = {
        {{}, {}, "Words you correct, per hundred, week by week.", 1.15},
        {{std::nullopt, 3.0}, {3.0}, "Words you correct, per hundred, week by week.", 3.45},
        {{4.2, std::nullopt, 1.0}, {4.2, 1.0}, "4.2 → 1.0 per hundred words", 4.2 * 1.15},
        {{0.3, 0.5}, {0.3, 0.5}, "0.3 → 0.5 per hundred words", 1.15},
        {{2.0, 8.0}, {2.0, 8.0}, "2.0 → 8.0 per hundred words", 9.2},
    };
    for (const Case &c : cases) {
        const std::vector<double> values = shownWeeks(c.weeks);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(home::learningSubtitle(values, kEnglish), QString::fromUtf8(c.subtitle));
        EXPECT_NEAR(home::learningTop(values), c.top, 1e-12);
    }
    EXPECT_EQ(home::learningSubtitle({4.2, 1.8}, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("4,2 → 1,8 per hundred words"));
}

TEST(HomeTexts, NotedLineAndRecentDetail)
{
    EXPECT_EQ(home::notedLine(0), std::nullopt);
    EXPECT_EQ(home::notedLine(1), QStringLiteral("1 more noted · correct it once more"));
    EXPECT_EQ(home::notedLine(3), QStringLiteral("3 more noted · correct them once more"));

    const QDateTime at = berlin(2026, 6, 10, 15, 41);
    const QString time = kEnglish.toString(QTime(15, 41), QLocale::ShortFormat);
    EXPECT_TRUE(time.startsWith(QStringLiteral("3:41"))) << time.toStdString();
    EXPECT_EQ(home::recentDetail(QStringLiteral("Mousepad"), at.toUTC(), kBerlin, kEnglish),
              QStringLiteral("Mousepad · ") + time);
    EXPECT_EQ(home::recentDetail(std::nullopt, at.toUTC(), kBerlin, kEnglish), time);
}

// The point on a segment at parameter t.
QPointF bezier(const spline::Segment &s, double t)
{
    const double u = 1 - t;
    return s.from * (u * u * u) + s.control1 * (3 * u * u * t) + s.control2 * (3 * u * t * t) + s.to * (t * t * t);
}

TEST(Spline, ControlPointsOfTheCentripetalCatmullRom)
{
    EXPECT_TRUE(spline::segments({}).empty());
    EXPECT_TRUE(spline::segments({QPointF(1, 1)}).empty());
    EXPECT_TRUE(spline::path({}).isEmpty());

    // Two points: a straight segment, its control points on its ends.
    const auto two = spline::segments({QPointF(0, 10), QPointF(30, 40)});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0], (spline::Segment{QPointF(0, 10), QPointF(0, 10), QPointF(30, 40), QPointF(30, 40)}));

    // Evenly spaced points on a line: the middle segment's control points at its thirds.
    const auto line = spline::segments({QPointF(0, 0), QPointF(1, 0), QPointF(2, 0), QPointF(3, 0)});
    ASSERT_EQ(line.size(), 3u);
    EXPECT_NEAR(line[1].control1.x(), 4.0 / 3, 1e-12);
    EXPECT_NEAR(line[1].control2.x(), 5.0 / 3, 1e-12);
    EXPECT_EQ(line[0].control1, QPointF(0, 0));
    EXPECT_EQ(line[2].control2, QPointF(3, 0));

    // Uneven distances: knots |Δ|^0.5 of 1, 2 and 1 for (0,0) (1,0) (5,0) (6,0). The middle
    // segment's first control point is (d01² p2 − d12² p0 + (2d01² + 3d01d12 + d12²) p1) ÷ (3d01(d01 + d12))
    // = (5 − 0 + 12) ÷ 9, its second (d23² p1 − d12² p3 + (2d23² + 3d23d12 + d12²) p2) ÷ (3d23(d23 + d12))
    // = (1 − 24 + 60) ÷ 9.
    const auto uneven = spline::segments({QPointF(0, 0), QPointF(1, 0), QPointF(5, 0), QPointF(6, 0)});
    EXPECT_NEAR(uneven[1].control1.x(), 17.0 / 9, 1e-12);
    EXPECT_NEAR(uneven[1].control2.x(), 37.0 / 9, 1e-12);

    // A peak: the curve passes through every point, is smooth there (the tangents on both sides
    // line up) and, being centripetal, does not rise above the peak's neighbourhood by much.
    const std::vector<QPointF> points{QPointF(0, 80), QPointF(100, 20), QPointF(200, 60), QPointF(300, 70)};
    const auto peak = spline::segments(points);
    ASSERT_EQ(peak.size(), 3u);
    for (std::size_t i = 0; i < peak.size(); ++i) {
        EXPECT_EQ(peak[i].from, points[i]);
        EXPECT_EQ(peak[i].to, points[i + 1]);
    }
    for (std::size_t i = 0; i + 1 < peak.size(); ++i) {
        const QPointF in = peak[i].to - peak[i].control2;
        const QPointF out = peak[i + 1].control1 - peak[i + 1].from;
        EXPECT_NEAR(in.x() * out.y() - in.y() * out.x(), 0, 1e-6) << "joint " << i + 1;
        EXPECT_GT(in.x() * out.x() + in.y() * out.y(), 0) << "joint " << i + 1;
    }
    for (const auto &segment : peak)
        for (double t = 0; t <= 1; t += 0.05)
            EXPECT_GT(bezier(segment, t).y(), 20 - 6);

    const QPainterPath drawn = spline::path(points);
    EXPECT_EQ(drawn.elementCount(), 1 + 3 * 3);
    EXPECT_EQ(drawn.currentPosition(), points.back());
}

} // namespace
} // namespace ravlo::shell
