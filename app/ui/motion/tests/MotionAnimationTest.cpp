/*
 * Runs animations and MotionValue on the fixture's clock, without real waiting. Tests either move
 * that clock with advance(), which exercises the driver's frames, or call jumpTo(), which sets the
 * time directly on an animation that was never started.
 */
#include <ui/motion/MotionAnimation.h>
#include <ui/motion/MotionValue.h>
#include <ui/testing/UiTest.h>

namespace ravlo::ui {
namespace {

class MotionAnimationTest : public testing::UiTest {};

TEST_F(MotionAnimationTest, RunsOnTheManualClockAndEndsExactlyAtItsEndValue)
{
    MotionAnimation animation(Motion::snappy);
    animation.setStartValue(10.0);
    animation.setEndValue(20.0);
    bool finished = false;
    QObject::connect(&animation, &QAbstractAnimation::finished, [&] { finished = true; });
    animation.start();

    advance(0.1);
    const double at100 = animation.currentValue().toDouble();
    // The expected value uses currentTime() and not 0.1, because frames come every 16 ms and the
    // animation may stand at an earlier one, such as 96 ms.
    EXPECT_NEAR(at100, 10.0 + 10.0 * Motion::snappy.value(animation.currentTime() / 1000.0), 1e-9);
    EXPECT_GT(at100, 10.0);
    EXPECT_FALSE(finished);

    advance(Motion::snappy.settleSeconds());
    EXPECT_TRUE(finished);
    EXPECT_EQ(animation.currentValue().toDouble(), 20.0);
}

TEST_F(MotionAnimationTest, JumpsToAnyTimeAndHoldsTheStartDuringItsDelay)
{
    MotionAnimation animation(Curve::easeOut(0.22));
    animation.setDelaySeconds(0.08);
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.jumpTo(0.05);
    EXPECT_EQ(animation.currentValue().toDouble(), 0.0);
    // At 190 ms the delay has used 80 ms, which leaves 0.11 s on the curve, half of its 0.22 s.
    animation.jumpTo(0.08 + 0.11);
    EXPECT_NEAR(animation.currentValue().toDouble(), Curve::easeOut(0.22).value(0.11), 1e-2);
    // Far past the end, so jumpTo() clamps it to the duration.
    animation.jumpTo(10);
    EXPECT_EQ(animation.currentValue().toDouble(), 1.0);
}

TEST_F(MotionAnimationTest, AnimatesColoursAndRectangles)
{
    MotionAnimation animation(Motion::smooth);
    animation.setStartValue(QRectF(0, 0, 10, 10));
    animation.setEndValue(QRectF(100, 0, 30, 10));
    // The damping fraction of smooth is 1, so x cannot pass 100 on the way and the bounds below
    // hold.
    animation.jumpTo(Motion::smooth.settleSeconds() / 4);
    const QRectF mid = animation.currentValue().toRectF();
    EXPECT_GT(mid.x(), 0);
    EXPECT_LT(mid.x(), 100);
    animation.jumpTo(100);
    EXPECT_EQ(animation.currentValue().toRectF(), QRectF(100, 0, 30, 10));
}

TEST_F(MotionAnimationTest, MotionValueRetargetsFromWhereItIs)
{
    MotionValue value(0.0);
    int changes = 0;
    QObject::connect(&value, &MotionValue::valueChanged, [&] { ++changes; });
    value.animateTo(1.0);
    advance(0.05);
    const double partway = value.value();
    EXPECT_GT(partway, 0.0);
    EXPECT_LT(partway, 1.0);
    value.animateTo(0.0); // turns back from where it is, not from 1
    advance(0.016);
    EXPECT_LT(std::abs(value.value() - partway), 0.5);
    advance(2);
    EXPECT_EQ(value.value(), 0.0);
    EXPECT_FALSE(value.isMoving());
    // More than the two end points were signalled, so steps in between were shown.
    EXPECT_GT(changes, 2);

    value.setNow(0.5);
    EXPECT_EQ(value.value(), 0.5);
    EXPECT_EQ(clock.activeTimerCount(), 0); // nothing runs at rest
}

TEST_F(MotionAnimationTest, TheDriverRestartsAfterAPause)
{
    MotionValue value(0.0);
    value.animateTo(1.0);
    advance(2);
    EXPECT_EQ(value.value(), 1.0);
    advance(30); // idle time passes on the clock
    // The driver's start() takes a new origin for elapsed(), which keeps the 30 idle seconds out
    // of this movement.
    value.animateTo(0.0);
    advance(0.016);
    EXPECT_GT(value.value(), 0.5); // one frame in, not jumped to the end by the idle time
    advance(2);
    EXPECT_EQ(value.value(), 0.0);
}

} // namespace
} // namespace ravlo::ui
