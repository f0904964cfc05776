/*
 * Checks how a figure is read from text, rewritten with another number and counted towards a new
 * value on screen. CountingNumber is tested on plain strings; the Stat tests set a value, move the
 * animation on with advance() and read the number back out of shownValue(). Throughout a count,
 * value() is already the target while shownValue() lags behind it.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/CountingNumber.h>
#include <ui/widgets/cards/Stat.h>

namespace ravlo::ui {
namespace {

class StatTest : public testing::UiTest {};

// The number a shown text holds.
double numberIn(const QString &text)
{
    // Text without a number gives -1e9, far below the ranges the tests expect, so a missing figure
    // fails their lower bounds instead of passing as 0.
    const std::optional<CountingNumber> number = CountingNumber::parse(text);
    return number ? number->value() : -1e9;
}

TEST(CountingNumberTest, RewritesTheNumberInItsOwnStyle)
{
    struct Row {
        const char *text;
        double value;
        double replacement;
        const char *written;
    };
    // The decimals of the original text are kept: 2.25 written with one becomes 2.3, and 7654321.5
    // written with two ends in .50. A value that rounds to zero loses its sign, so -0.2 gives "0".
    const Row rows[] = {
        {"1,204", 1204, 1500.4, "1,500"},
        {"1,204", 1204, 987, "987"},
        {"12", 12, 12345, "12345"}, // no grouping unless the text had it
        {"92%", 92, 40.6, "41%"},
        {"3.5 h", 3.5, 2.25, "2.3 h"},
        {"-12 words", -12, -3.2, "-3 words"},
        {"v2 of 10", 2, 7, "v7 of 10"}, // the first number counts
        {"1,234,567.25", 1234567.25, 7654321.5, "7,654,321.50"},
        {"0", 0, -0.2, "0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<CountingNumber> number = CountingNumber::parse(QString::fromUtf8(row.text));
        ASSERT_TRUE(number);
        EXPECT_DOUBLE_EQ(number->value(), row.value);
        EXPECT_EQ(number->withValue(row.replacement), QString::fromUtf8(row.written));
    }
    EXPECT_FALSE(CountingNumber::parse(QStringLiteral("—")));
    EXPECT_FALSE(CountingNumber::parse(QString()));
}

TEST_F(StatTest, CountsToTheNewNumberAlongTheAnimation)
{
    Stat stat(QStringLiteral("10"), QStringLiteral("words today"));
    stat.setValue(QStringLiteral("1,250"), true);
    EXPECT_EQ(stat.value(), QStringLiteral("1,250"));
    advance(0.12);
    const QString midway = stat.shownValue();
    const double number = numberIn(midway);
    EXPECT_GT(number, 10) << midway.toStdString();
    EXPECT_LT(number, 1250) << midway.toStdString();
    // Grouping follows the target "1,250" and not the starting "10", so a comma appears as soon as
    // the count passes 999.
    EXPECT_EQ(midway.contains(QLatin1Char(',')), number >= 1000) << midway.toStdString();
    advance(5);
    EXPECT_EQ(stat.shownValue(), QStringLiteral("1,250"));
}

TEST_F(StatTest, ACountInterruptedStartsFromWhatIsShown)
{
    Stat stat(QStringLiteral("0%"), QStringLiteral("accuracy"));
    stat.setValue(QStringLiteral("100%"), true);
    advance(0.15);
    const double reached = numberIn(stat.shownValue());
    // The count has to be caught strictly between its ends, or the restart below would prove
    // nothing.
    ASSERT_GT(reached, 0);
    ASSERT_LT(reached, 100);
    stat.setValue(QStringLiteral("50%"), true);
    // No time has passed since the interruption, so the new count must show exactly the number
    // reached, not 0 or 100.
    EXPECT_EQ(numberIn(stat.shownValue()), reached);
    advance(0.1);
    const double next = numberIn(stat.shownValue());
    EXPECT_TRUE(stat.shownValue().endsWith(QLatin1Char('%')));
    // The number reached may lie on either side of 50. From 70, say, the next one must be within
    // 50 to 70, without overshooting.
    EXPECT_GE(next, std::min(reached, 50.0));
    EXPECT_LE(next, std::max(reached, 50.0));
    advance(5);
    EXPECT_EQ(stat.shownValue(), QStringLiteral("50%"));
}

TEST_F(StatTest, ChangesAtOnceWithoutAnimationOrANumber)
{
    struct Row {
        const char *from;
        const char *to;
        bool animated;
    };
    // In turn: animation is off, there is no number to start from, none to arrive at, and the
    // number stays 5 while the text around it changes.
    const Row rows[] = {{"10", "20", false}, {"—", "12", true}, {"12", "none yet", true}, {"5 min", "5 min.", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.from) + " → " + row.to);
        Stat stat(QString::fromUtf8(row.from), QStringLiteral("label"));
        stat.setValue(QString::fromUtf8(row.to), row.animated);
        EXPECT_EQ(stat.shownValue(), QString::fromUtf8(row.to));
    }
}

TEST_F(StatTest, FigureInInkOverItsLabelInTheThirdInk)
{
    Stat stat(QStringLiteral("1,204"), QStringLiteral("words"));
    stat.resize(stat.sizeHint());
    // The split falls just under the figure's baseline: at 30 the value takes rows 0 to 32 and the
    // label the rest.
    const int split = int(stat.valueBaseline()) + 3;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        const QImage image = render(stat);
        const QRect value(0, 0, stat.width(), split), label(0, split, stat.width(), stat.height() - split);
        EXPECT_TRUE(testing::looksLike(testing::strongest(image, value), Palette::ink.resolve(dark), 3));
        EXPECT_TRUE(testing::looksLike(testing::strongest(image, label), Palette::ink3.resolve(dark), 3));
    }
    EXPECT_EQ(stat.accessibleName(), QStringLiteral("1,204, words"));
}

} // namespace
} // namespace ravlo::ui
