/*
 * Checks a line chart from its geometry up to its pixels. The plain tests call static functions
 * that turn weekly figures into points, points into a curved path, and figures into an accessible
 * label. The view tests build the widget and look at its name and its rendered image. The drawing
 * test reuses the points of the (300, 100) case, so a change of scale touches both.
 */
#include <shell/panes/proof/FallingLine.h>

#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using std::nullopt;

void expectPoints(const std::vector<QPointF> &actual, const std::vector<QPointF> &expected)
{
    // The size check is fatal because the loop indexes both vectors by i. It leaves only this
    // helper, so the caller's remaining cases still run.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].x(), expected[i].x()) << "point " << i;
        EXPECT_DOUBLE_EQ(actual[i].y(), expected[i].y()) << "point " << i;
    }
}

TEST(FallingLine, PointsKeepTheGapsPlacesAndScaleBetweenTheExtremes)
{
    struct Case {
        const char *name;
        WeeklySeries values;
        QSizeF size;
        std::vector<QPointF> points;
    };
    // In the first case x is the index times 300 ÷ 3, gaps counted, so 4.0 lands at 100. The scale
    // runs from half the lowest figure to 1.05 times the highest, here 1 to 4.2, over 88 of the
    // height: 4.0 gives 88 × (1 − 3 ÷ 3.2) + 8 = 13.5.
    const Case cases[] = {
        {"gaps keep their places", {nullopt, 4.0, nullopt, 2.0}, {300, 100}, {{100, 13.5}, {300, 68.5}}},
        {"all zeros lie flat at the bottom", {0.0, 0.0, 0.0}, {200, 50}, {{0, 46}, {100, 46}, {200, 46}}},
        {"negative figures lie flat", {-1.0, nullopt, -3.0}, {100, 40}, {{0, 36}, {100, 36}}},
        {"no known figure", {nullopt, nullopt}, {100, 100}, {}},
        {"a single element", {3.0}, {100, 100}, {}},
        {"nothing", {}, {100, 100}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectPoints(FallingLine::points(c.values, c.size), c.points);
    }
}

TEST(FallingLine, OneKnownFigureSitsByItsOwnHalf)
{
    // hi = lo = 5: span 5.25 − 2.5 = 2.75; y = 88 × (1 − 2.5 ÷ 2.75) + 8.
    const std::vector<QPointF> at = FallingLine::points({nullopt, 5.0, nullopt}, {100, 100});
    ASSERT_EQ(at.size(), 1u);
    EXPECT_DOUBLE_EQ(at[0].x(), 50);
    EXPECT_DOUBLE_EQ(at[0].y(), 88 * (1 - 2.5 / 2.75) + 8);
}

TEST(FallingLine, CurveHasLevelControlPointsHalfwayAlong)
{
    EXPECT_TRUE(FallingLine::line({}).isEmpty());
    // Qt also calls a path with just a moveTo empty, so the lone point is told from no points by
    // its element count.
    const QPainterPath single = FallingLine::line({{3, 4}});
    ASSERT_EQ(single.elementCount(), 1);
    EXPECT_EQ(QPointF(single.elementAt(0)), QPointF(3, 4));

    const QPainterPath path = FallingLine::line({{0, 10}, {100, 50}, {160, 20}});
    // moveTo, then three elements (two controls and the end) per curve.
    ASSERT_EQ(path.elementCount(), 7);
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    // Both controls of a curve share the middle x of its ends, each level with one end: (100, 50)
    // to (160, 20) gives (130, 50) and (130, 20).
    const QPointF expected[] = {{0, 10}, {50, 10}, {50, 50}, {100, 50}, {130, 50}, {130, 20}, {160, 20}};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(QPointF(path.elementAt(i)), expected[i]) << "element " << i;
    EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
}

TEST(FallingLine, AccessibleLabelNamesEveryWeek)
{
    EXPECT_EQ(FallingLine::accessibleLabel({4.2, nullopt, 2.5}),
              QStringLiteral("Words you fix per hundred, week by week: 4.2, not enough words, 2.5"));
    EXPECT_EQ(FallingLine::accessibleLabel({10.0, 0.04}),
              QStringLiteral("Words you fix per hundred, week by week: 10.0, 0.0"));
}

// GoogleTest wants one fixture class per suite, so the tests on the UI fixture need a suite name
// apart from the plain ones.
class FallingLineView : public ui::testing::UiTest {};

TEST_F(FallingLineView, IsOneAccessibleElementNamedByItsWeeks)
{
    FallingLine line({4.2, nullopt, 2.5});
    EXPECT_EQ(line.accessibleName(), FallingLine::accessibleLabel({4.2, nullopt, 2.5}));
    EXPECT_TRUE(line.children().isEmpty());
    line.setValues({1.0, 2.0});
    EXPECT_EQ(line.accessibleName(), QStringLiteral("Words you fix per hundred, week by week: 1.0, 2.0"));
}

TEST_F(FallingLineView, DrawsDotsOnThePointsAndNothingWithFewerThanTwo)
{
    FallingLine line({nullopt, 4.0, nullopt, 2.0});
    line.resize(300 + 2 * int(FallingLine::kOverhang), 100);
    // The chart is 300 wide, starting 3 in: the points are those of the (300, 100) case moved by 3.
    const QImage image = render(line).copy(int(FallingLine::kOverhang), 0, 300, 100);
    const QColor ember = ui::Palette::ember.resolve(false);
    // The dot at (100, 13.5) is solid ember; the area under the line is a faint ember wash that
    // fades towards the bottom; above the line nothing is drawn.
    EXPECT_TRUE(ui::testing::near(image.pixelColor(100, 13), ember, 8));
    EXPECT_EQ(image.pixelColor(100, 2).alpha(), 0);
    // The last dot, centred on the chart's right edge, is drawn whole inside the widget.
    EXPECT_TRUE(ui::testing::near(render(line).pixelColor(300 + 3 + 2, 68), ember, 40));
    // At x = 200, halfway between the dots, the curve passes y = 41, so 60 and 97 both lie under
    // it.
    const int washHigh = image.pixelColor(200, 60).alpha();
    const int washLow = image.pixelColor(200, 97).alpha();
    EXPECT_GT(washHigh, washLow);
    EXPECT_GT(washHigh, 0);

    // points() still yields one point for such a series; the widget must leave even that dot out.
    line.setValues({nullopt, 4.0, nullopt});
    const QImage blank = render(line);
    for (int x = 0; x < blank.width(); x += 5) {
        for (int y = 0; y < blank.height(); y += 5)
            ASSERT_EQ(blank.pixelColor(x, y).alpha(), 0) << x << "," << y;
    }
}

} // namespace
} // namespace ravlo::shell
