/*
 * Checks the ember button by sending it pointer events, letting animation time pass with advance,
 * and comparing rendered images. A render taken at rest serves as the baseline, so a test measures
 * only what the pointer or a press changed. Most probes are pixels placed relative to frame(), the
 * capsule inside the widget's glow margins. A check of a finished state must first advance past
 * the animation, while a check of motion renders partway through it.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Theme.h>
#include <ui/widgets/buttons/EmberButton.h>

#include <cmath>

namespace ravlo::ui {
namespace {

using namespace testing;

class EmberButtonTest : public UiTest {};

// The sum over a square around `at` of how far each channel moved between two renders.
int changeNear(const QImage &a, const QImage &b, QPoint at, int reach = 3)
{
    // With the default reach of 3 the square is 7 by 7, or 49 pixels. Zero means every colour
    // channel there is identical; opacity is not compared. The whole square must lie inside both
    // images.
    int sum = 0;
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

TEST_F(EmberButtonTest, UnitPointDividesByNoDimensionBelowOne)
{
    struct Case {
        QPointF location;
        QSizeF size;
        QPointF unit;
    };
    // A dimension below 1 counts as 1, so an empty or negative size cannot cause a division by
    // zero: for (3, 4) in 0.5 × 40, x is 3 / 1 = 3 and y is 4 / 40 = 0.1.
    const Case cases[] = {
        {{50, 17}, {200, 34}, {0.25, 0.5}}, {{0.5, 0.25}, {1, 1}, {0.5, 0.25}}, {{3, 4}, {0, 0}, {3, 4}},
        {{3, 4}, {0.5, 40}, {3, 0.1}},      {{-2, 6}, {-10, 3}, {-2, 2}},
    };
    for (const Case &c : cases) {
        const QPointF unit = EmberButton::unitPoint(c.location, c.size);
        EXPECT_TRUE(std::isfinite(unit.x()) && std::isfinite(unit.y()));
        EXPECT_DOUBLE_EQ(unit.x(), c.unit.x());
        EXPECT_DOUBLE_EQ(unit.y(), c.unit.y());
    }
}

TEST_F(EmberButtonTest, ACollapsedButtonTracksThePointerWithoutFault)
{
    EmberButton button(QStringLiteral("Start"));
    const QMargins m = button.contentsMargins();
    for (const QSize capsule : {QSize(0, 0), QSize(1, 1)}) {
        // The margins are added so that the capsule itself, not the widget, collapses to nothing
        // or to one pixel.
        button.resize(capsule + QSize(m.left() + m.right(), m.top() + m.bottom()));
        pointerEnter(button, QPointF(m.left(), m.top()));
        advance(0.05);
        const QImage image = render(button);
        EXPECT_EQ(image.size(), button.size());
        pointerLeave(button);
        advance(1.0);
    }
}

TEST_F(EmberButtonTest, TheHighlightFollowsThePointerAndFadesOutOverItsEase)
{
    EmberButton button(QStringLiteral("Start dictating"), true);
    button.resize(button.sizeHint());
    const QRectF frame = button.frame();
    const QImage rest = render(button);
    const QPoint nearStart(int(frame.left() + 30), int(frame.center().y()));
    const QPoint nearEnd(int(frame.right() - 30), int(frame.center().y()));

    // The gradient across the capsule, from its leading to its trailing edge.
    EXPECT_TRUE(near(rest.pixelColor(int(frame.left()) + 2, int(frame.center().y())), Theme::emberColors().front(), 6));
    // Mirrors the probe at left + 2: right() is one past the last pixel, so both probes sit two
    // pixels in from their edge.
    EXPECT_TRUE(near(rest.pixelColor(int(frame.right()) - 3, int(frame.center().y())), Theme::emberColors().back(), 6));

    pointerEnter(button, nearStart);
    ASSERT_TRUE(button.pointer().has_value());
    // pointer() is measured from the capsule's corner, not the widget's, hence the subtraction.
    EXPECT_EQ(*button.pointer(), QPointF(nearStart) - frame.topLeft());
    advance(1.0);
    const QImage lit = render(button);
    // White light at the pointer, up to 0.32 over the gradient; nothing far from it.
    const QColor under = rest.pixelColor(nearStart), over = lit.pixelColor(nearStart);
    EXPECT_TRUE(near(over, blend(under, Qt::white, 0.32), 4)) << over.name().toStdString();
    EXPECT_EQ(changeNear(rest, lit, nearEnd), 0);

    // The light glides to a new pointer position.
    pointerMove(button, nearEnd);
    advance(0.03);
    const QImage gliding = render(button);
    // After 0.03 s the light has not fully arrived, so the change here stays below the full change
    // it made at the first spot.
    EXPECT_LT(changeNear(rest, gliding, nearEnd), changeNear(rest, lit, nearStart));
    advance(1.0);
    const QImage arrived = render(button);
    EXPECT_GT(changeNear(rest, arrived, nearEnd), 0);
    EXPECT_EQ(changeNear(rest, arrived, nearStart), 0);

    pointerLeave(button);
    EXPECT_FALSE(button.pointer().has_value());
    advance(0.05);
    const int fading = changeNear(rest, render(button), nearEnd);
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, changeNear(rest, arrived, nearEnd));
    // 0.05 + 0.11 = 0.16 s since the pointer left, just past the 0.15 s fade.
    advance(0.11);
    EXPECT_EQ(render(button), rest) << "gone after 0.15 s";
}

TEST_F(EmberButtonTest, APressDarkensByThreeHundredths)
{
    EmberButton button(QStringLiteral("Start"));
    button.resize(button.sizeHint());
    const QRectF frame = button.frame();
    // Three pixels below the top edge the probe meets the plain fill, above the label.
    const QPoint probe(int(frame.center().x()), int(frame.top() + 3));
    const QImage rest = render(button);
    mouseDown(button, frame.center());
    advance(1.0);
    const QColor before = rest.pixelColor(probe), after = render(button).pixelColor(probe);
    // 0.03 × 255 = 7.65, rounded to 8 steps a channel. A channel already below 8 stops at 0, which
    // the std::max calls allow for.
    const int drop = int(std::lround(0.03 * 255));
    EXPECT_NEAR(after.red(), std::max(before.red() - drop, 0), 2);
    EXPECT_NEAR(after.green(), std::max(before.green() - drop, 0), 2);
    EXPECT_NEAR(after.blue(), std::max(before.blue() - drop, 0), 2);
    EXPECT_EQ(after.alpha(), 255);
}

} // namespace
} // namespace ravlo::ui
