/*
 * Checks the animated mesh background by rendering it to images and comparing them, with time
 * moved by the fixture's clock instead of real waiting. The tests build their fields through one
 * helper, so two pictures differ only in the mood, time, grain or speed a test changes. They cover
 * where the picture's time comes from, when a timer may run, how a change of mood blends, and how
 * far the grain may shift a colour. Exact image equality is used wherever the same inputs must
 * give the same pixels.
 */
#include <ui/testing/UiTest.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/aura/AuraField.h>

#include <QDateTime>

#include <memory>

namespace ravlo::ui {
namespace {

using testing::near;
using testing::UiTest;

// 1 January 2001, 00:00 UTC.
Clock::WallTime referenceDate()
{
    return Clock::WallTime(std::chrono::seconds(978307200));
}

class AuraFieldTest : public UiTest {
protected:
    // An empty frozenAt gives a field that follows the clock; a value pins its picture to that
    // many seconds. At speed 0.6 a field frozen at 5 draws the mesh at τ = 3. The field is not
    // shown here, so a test that needs frames must call show() itself.
    std::unique_ptr<AuraField> field(AuraMood mood, std::optional<double> frozenAt, bool grain = true)
    {
        auto f = std::make_unique<AuraField>();
        f->resize(360, 200);
        f->setMood(mood);
        f->setEnergy(0.4);
        f->setSpeed(0.6);
        f->setGrain(grain);
        f->setFrozenAt(frozenAt);
        f->setFrameRate(20);
        return f;
    }
};

TEST_F(AuraFieldTest, AFrozenFieldDrawsOnePictureAndStartsNoTimer)
{
    auto frozen = field(AuraMood::Calm, 5.0);
    frozen->show();
    settle();
    const QImage first = render(*frozen);
    // Three seconds would be 60 frames at the helper's rate of 20, so a field that wrongly ran
    // would show in the counts below.
    advance(3.0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_FALSE(frozen->isAnimating());
    EXPECT_EQ(frozen->frameCount(), 0);
    EXPECT_EQ(render(*frozen), first);

    auto twin = field(AuraMood::Calm, 5.0);
    EXPECT_EQ(render(*twin), first) << "two fields frozen at the same time look the same";
    auto later = field(AuraMood::Calm, 9.0);
    EXPECT_NE(render(*later), first) << "the mesh moves with time";
}

TEST_F(AuraFieldTest, TimeIsTheWallClockSinceTwoThousandOneScaledBySpeed)
{
    // A running field at 5 s past the reference date, speed 0.6, shows what one frozen at 5 s
    // shows; one frozen at 10 s with speed 0.3 shows the same τ = 3.
    clock.setWallNow(referenceDate() + std::chrono::seconds(5));
    auto running = field(AuraMood::Writing, std::nullopt, false);
    auto frozen = field(AuraMood::Writing, 5.0, false);
    auto slower = field(AuraMood::Writing, 10.0, false);
    // 10 s × 0.3 and 5 s × 0.6 both give 3, so only the product of time and speed may reach the
    // picture.
    slower->setSpeed(0.3);
    const QImage expected = render(*frozen);
    EXPECT_EQ(render(*running), expected);
    EXPECT_EQ(render(*slower), expected);
}

TEST_F(AuraFieldTest, ARunningFieldDrawsAtItsFrameRate)
{
    auto live = field(AuraMood::Listening, std::nullopt);
    live->show();
    settle();
    ASSERT_TRUE(live->isAnimating());
    EXPECT_EQ(clock.activeTimerCount(), 1);
    const QImage before = render(*live);
    advance(1.0);
    // One second at 20 frames a second. The renders before and after add nothing to the count,
    // which follows the animation and not the painting.
    EXPECT_EQ(live->frameCount(), 20);
    EXPECT_NE(render(*live), before) << "the picture follows the clock";

    // The new rate applies to the running field and the count goes on from where it was: 20 + 5 =
    // 25.
    live->setFrameRate(5);
    advance(1.0);
    EXPECT_EQ(live->frameCount(), 25);

    live->hide();
    advance(1.0);
    EXPECT_EQ(live->frameCount(), 25) << "a hidden field does not animate";
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(AuraFieldTest, ReduceMotionStopsEveryField)
{
    // Set before the field exists, so the field has to read the setting as it stands; the two
    // later switches check that it also follows changes while shown.
    ThemeMode::setReduceMotion(true);
    auto still = field(AuraMood::Calm, std::nullopt);
    still->show();
    advance(1.0);
    EXPECT_FALSE(still->isAnimating());
    EXPECT_EQ(clock.activeTimerCount(), 0);

    ThemeMode::setReduceMotion(false);
    advance(1.0);
    EXPECT_TRUE(still->isAnimating());
    // Exactly the frames of the second just passed: the still second before it is not made up for.
    EXPECT_EQ(still->frameCount(), 20);

    ThemeMode::setReduceMotion(true);
    advance(1.0);
    EXPECT_EQ(still->frameCount(), 20);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(AuraFieldTest, ANewMoodCrossFadesOverOnePointTwoSeconds)
{
    auto fading = field(AuraMood::Calm, 2.0, false);
    const QImage calm = render(*fading);
    // Drawn straight after creation with no time passed, so this relies on a mood set on a new
    // field applying at once instead of fading in.
    const QImage learned = render(*field(AuraMood::Learned, 2.0, false));

    fading->setMood(AuraMood::Learned);
    EXPECT_EQ(fading->mood(), AuraMood::Learned);
    EXPECT_EQ(render(*fading), calm) << "the fade starts from the old picture";
    // The field's own time is frozen at 2 s, yet the fade moves with the clock: 0.6 s is half of
    // its 1.2 s.
    advance(0.6);
    const QImage half = render(*fading);
    for (const QPoint at : {QPoint(20, 20), QPoint(180, 100), QPoint(340, 180)}) {
        const QColor from = calm.pixelColor(at), to = learned.pixelColor(at), now = half.pixelColor(at);
        // Eased in and out, half the time is half the blend.
        const QColor blend((from.red() + to.red()) / 2, (from.green() + to.green()) / 2, (from.blue() + to.blue()) / 2);
        // The tolerance of 4 levels leaves room for rounding, as the integer halves above drop up
        // to half a level themselves.
        EXPECT_TRUE(near(now, blend, 4)) << now.name().toStdString() << " between " << from.name().toStdString()
                                         << " and " << to.name().toStdString();
    }
    // 0.6 + 0.7 = 1.3 s is past the end of the fade, so nothing of the old mood may be left in any
    // pixel.
    advance(0.7);
    EXPECT_EQ(render(*fading), learned);
}

TEST_F(AuraFieldTest, GrainDustsThePicture)
{
    const QImage plain = render(*field(AuraMood::Attention, 1.0, false));
    const QImage dusted = render(*field(AuraMood::Attention, 1.0, true));
    int changed = 0, largest = 0;
    // Every third pixel both ways gives 120 × 67 = 8040 samples, of which more than 100 must
    // differ.
    for (int y = 0; y < plain.height(); y += 3) {
        for (int x = 0; x < plain.width(); x += 3) {
            const int d = std::abs(qGreen(plain.pixel(x, y)) - qGreen(dusted.pixel(x, y)));
            changed += d > 0;
            largest = std::max(largest, d);
        }
    }
    EXPECT_GT(changed, 100);
    // 8 % of 127.5 is 10.2 levels, so a limit of 11 leaves just the rounding.
    EXPECT_LE(largest, 11) << "at opacity 0.08 the grain moves a channel by at most 8 % of half its range";
}

} // namespace
} // namespace ravlo::ui
