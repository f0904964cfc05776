/*
 * Runs the fake through the shared screens contract, then pins down what the contract leaves out:
 * when screensChanged() is emitted, which defaults setScreens() fills in, and what is answered for
 * windows nobody scripted. The last test holds the X11 backend to the same answers where there is
 * no X platform to ask.
 */
#include "ScreensContract.h"

#include "screens/fake/FakeScreens.h"
#include "screens/linux/X11Screens.h"
#include "testing/TestApplication.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(FakeScreensTest, KeepsTheScreensContract)
{
    FakeScreens screens;
    screens.setScreens({FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)),
                        FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(1920, 0, 2560, 1440))});
    // Each shown window takes the next number, the first being 101, so it is never 0, which would
    // mean that showing failed.
    quint64 next = 100;
    // No window exists behind these callbacks: each one only scripts the answer for its id.
    // Opacity uses the X11 backend's threshold, so 0.5 gives false and 1.0 gives true. The answers
    // change at once, so waiting is a single look at the condition.
    testing::checkScreensContract({
        screens,
        [&] {
            screens.setDraws(++next, true);
            return next;
        },
        [&](quint64 window) { screens.setDraws(window, false); },
        [&](quint64 window, double opacity) { screens.setDraws(window, opacity > 0.99); },
        [&](quint64 window) { screens.setDraws(window, false); },
        [&](QPoint where) { screens.setPointer(where); },
        [](const std::function<bool()> &done) { return done(); },
    });
}

TEST(FakeScreensTest, ReportsChangesOfTheScreensOnly)
{
    testApplication();
    FakeScreens screens;
    struct {
        int n = 0;
        int count() const { return n; }
    } changed;
    QObject::connect(&screens, &Screens::screensChanged, &screens, [&] { ++changed.n; });
    const DisplayScreen a = FakeScreens::screen(QStringLiteral("A"), QRect(0, 0, 800, 600));
    const DisplayScreen b = FakeScreens::screen(QStringLiteral("B"), QRect(800, 0, 800, 600));
    screens.setScreens({a});
    screens.setScreens({a});
    EXPECT_EQ(changed.count(), 1) << "the same list again is no change";
    screens.setScreens({a, b});
    EXPECT_EQ(changed.count(), 2) << "added";
    DisplayScreen moved = b;
    // Still inside B's geometry, as 30 + 570 = 600. Name, id and geometry stay the same, so only
    // the available area can cause the signal.
    moved.available = QRect(800, 30, 800, 570);
    screens.setScreens({a, moved});
    EXPECT_EQ(changed.count(), 3) << "available geometry";
    screens.setScreens({moved});
    EXPECT_EQ(changed.count(), 4) << "removed";
    EXPECT_EQ(screens.screens().first().id, Screens::displayIdOf(QStringLiteral("B")));

    // Built by hand, because screen() would already fill in the available area and leave
    // setScreens() nothing to default.
    DisplayScreen unnamed{QString(), QRect(0, 0, 10, 10), {}, std::nullopt};
    screens.setScreens({unnamed});
    EXPECT_EQ(screens.screens().first().id, std::nullopt) << "an unnamed screen has no id";
    EXPECT_EQ(screens.screens().first().available, QRect(0, 0, 10, 10));
}

TEST(FakeScreensTest, AnswersDrawsForAnUnscriptedWindowAsWithoutAWindowSystem)
{
    FakeScreens screens;
    EXPECT_TRUE(screens.windowServerDraws(12345));
    EXPECT_FALSE(screens.windowServerDraws(0));
}

// Where the window system cannot tell (no X connection, no xcb platform), the answer is that
// the window is drawn: a check must not fail, and rebuild the panel, for a question that could
// not be asked.
TEST(X11ScreensWithoutDisplayTest, AnswersDrawsWhereTheWindowSystemCannotTell)
{
    testApplication(); // no Qt platform at all
    X11Screens screens;
    EXPECT_TRUE(screens.screens().isEmpty());
    EXPECT_TRUE(screens.windowServerDraws(0x1234));
    // The id is checked before the platform, so 0 is refused even where every other question is
    // answered with true.
    EXPECT_FALSE(screens.windowServerDraws(0)) << "still no window";
}

} // namespace
} // namespace ravlo
