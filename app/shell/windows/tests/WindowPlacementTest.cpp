// Where a window first appears: the centred-and-raised rule in Qt's coordinates, and the screen
// it is placed on (the one under the pointer, else the primary one).

#include <shell/windows/WindowPlacement.h>

#include <screens/fake/FakeScreens.h>
#include <ui/testing/UiTest.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace ravlo::shell {
namespace {

TEST(WindowPlacementTest, CentredAcrossRaisedAboveTheMiddleAndKeptInside)
{
    const QSize main(980, 660);
    struct Case {
        const char *name;
        QSize size;
        QRect area;
        QPoint origin;
    };
    const std::vector<Case> cases{
        // 150 spare on each side; (800 − 660) / 2 = 70 below the top when exactly centred,
        // raised by 6 % of 800 = 48: the window's middle at 352, the area's at 400.
        {"at the origin", main, QRect(0, 0, 1280, 800), QPoint(150, 22)},
        // A second screen to the right, below a 40-point panel: 1280 + 470 across;
        // 40 + ⌊190 − 62.4⌋ down.
        {"an area away from the origin", main, QRect(1280, 40, 1920, 1040), QPoint(1750, 167)},
        // Wider than the area: its left edge on the area's; the height still centred.
        {"narrower than the window", main, QRect(0, 0, 800, 800), QPoint(0, 22)},
        {"narrower, away from the origin", main, QRect(300, 100, 600, 800), QPoint(300, 122)},
        // Taller than the area: its bottom edge on the area's bottom (600), its top above.
        {"shorter than the window", main, QRect(0, 0, 1280, 600), QPoint(150, -60)},
        {"smaller both ways, away from the origin", main, QRect(100, 50, 600, 400), QPoint(100, -210)},
        // It fits, but the raise would lift it past the top: its top edge on the area's.
        {"raised no higher than the top", QSize(980, 690), QRect(0, 30, 1280, 700), QPoint(150, 30)},
        // As large as the area: exactly on it.
        {"the area's own size", main, QRect(10, 20, 980, 660), QPoint(10, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::centred(c.size, c.area), c.origin);
    }
}

class ActiveScreenTest : public ui::testing::UiTest {
protected:
    static void SetUpTestSuite() { ui::testing::uiApplication(); }

    // A laptop screen with a top panel, and a larger screen to its right with a bottom dock.
    void SetUp() override
    {
        UiTest::SetUp();
        screens.setScreens(
            {FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772)),
             FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040))});
        window.resize(980, 660);
        window.move(7, 9);
    }

    FakeScreens screens;
    QWidget window;
};

TEST_F(ActiveScreenTest, TheScreenUnderThePointerElseThePrimary)
{
    struct Case {
        const char *name;
        QPoint pointer;
        QPoint origin;
    };
    const std::vector<Case> cases{
        // In 1280 × 1040 at (1280, 0): 1280 + 470 across, ⌊190 − 62.4⌋ down.
        {"on the second screen", QPoint(2000, 500), QPoint(1750, 127)},
        {"on the second screen's first column", QPoint(1280, 0), QPoint(1750, 127)},
        // In 1280 × 772 at (0, 28): 150 across, 28 + ⌊56 − 46.32⌋ down.
        {"on the primary screen", QPoint(1279, 799), QPoint(150, 37)},
        {"on no screen", QPoint(-500, 3000), QPoint(150, 37)},
        {"below the second screen", QPoint(2000, 1080), QPoint(150, 37)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        screens.setPointer(c.pointer);
        centreOnTheActiveScreen(window, screens);
        EXPECT_EQ(window.pos(), c.origin);
        EXPECT_EQ(window.size(), QSize(980, 660));
    }
}

TEST_F(ActiveScreenTest, OverlappingScreensGiveTheFirstListed)
{
    screens.setScreens({FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800)),
                        FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(0, 0, 1920, 1080))});
    screens.setPointer(QPoint(100, 100));
    centreOnTheActiveScreen(window, screens);
    EXPECT_EQ(window.pos(), QPoint(150, 22));
}

TEST_F(ActiveScreenTest, NoScreenLeavesTheWindowWhereItIs)
{
    screens.setScreens({});
    EXPECT_EQ(WindowPlacement::activeArea(screens), std::nullopt);
    centreOnTheActiveScreen(window, screens);
    EXPECT_EQ(window.pos(), QPoint(7, 9));
}

} // namespace
} // namespace ravlo::shell
