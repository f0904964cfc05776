// Where the tray panel opens: below or above the icon, whichever fits, at the pointer without
// an icon, always inside the available area of the anchor's screen.

#include <shell/tray/PanelPlacement.h>

#include <screens/fake/FakeScreens.h>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using PanelPlacement::kGap;

// Two screens side by side: the left one with a 28-pixel bar at its top (the tray's), the right
// one with a 40-pixel bar at its bottom.
const QList<DisplayScreen> kScreens = {
    FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772)),
    FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040)),
};
const QSize kPanel(348, 500);

struct Case {
    const char *name;
    std::optional<QRect> icon;
    QPoint pointer;
    QPoint expected;
    QSize panel = kPanel;
    QList<DisplayScreen> screens = kScreens;
};

TEST(PanelPlacementTest, ThePanelHangsFromItsAnchorInsideTheAvailableArea)
{
    const QRect topIcon(900, 2, 24, 24);        // in the left screen's top bar
    const QRect bottomIcon(2000, 1048, 24, 24); // in the right screen's bottom bar
    const QList<DisplayScreen> bare = {FakeScreens::screen(QStringLiteral("VGA-1"), QRect(0, 0, 1280, 800), QRect())};
    const std::vector<Case> cases = {
        {"below an icon in the top bar, centred on it", topIcon, {}, {738, 26 + kGap}},
        {"an icon near the right edge is kept inside", QRect(1250, 2, 24, 24), {}, {1280 - 348, 26 + kGap}},
        {"an icon near the left edge is kept inside", QRect(4, 2, 24, 24), {}, {0, 26 + kGap}},
        // The bar holding the icon lies outside the available area, which the panel keeps to.
        {"above an icon in a bottom bar", bottomIcon, {}, {1838, 1040 - 500}},
        {"above an icon inside the area: the gap", QRect(2000, 1020, 24, 24), {}, {1838, 1020 - kGap - 500}},
        {"the icon's screen, not the pointer's", bottomIcon, QPoint(100, 100), {1838, 1040 - 500}},
        // A one-pixel anchor: the panel's centre half a pixel right of the pointer.
        {"at the pointer without an icon", std::nullopt, QPoint(600, 200), {427, 201 + kGap}},
        {"an empty icon geometry counts as none", QRect(), QPoint(600, 200), {427, 201 + kGap}},
        {"at the pointer low on a screen: above it", std::nullopt, QPoint(600, 700), {427, 700 - kGap - 500}},
        {"fitting neither side, more room above: moved down into the area",
         std::nullopt,
         QPoint(600, 420),
         {427, 28},
         QSize(348, 700)},
        {"fitting neither side, more room below: moved up into the area",
         std::nullopt,
         QPoint(600, 380),
         {427, 800 - 700},
         QSize(348, 700)},
        {"taller than the area: its top edge shows", topIcon, {}, {738, 28}, QSize(348, 900)},
        {"a pointer off every screen: the nearest screen", std::nullopt, QPoint(-300, 200), {0, 201 + kGap}},
        {"no screens: by the anchor alone", topIcon, {}, {738, 26 + kGap}, kPanel, {}},
        {"a screen without an available area: its whole geometry",
         std::nullopt,
         QPoint(1270, 790),
         {1280 - 348, 790 - kGap - 500},
         kPanel,
         bare},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = PanelPlacement::place(c.panel, c.icon, c.pointer, c.screens);
        EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
        if (!c.screens.isEmpty() && c.panel.height() <= 772) {
            // Whatever the case, the whole panel lies in one screen's available area.
            bool inside = false;
            for (const DisplayScreen &screen : c.screens) {
                const QRect area = screen.available.isEmpty() ? screen.geometry : screen.available;
                inside = inside || area.contains(QRect(at, c.panel));
            }
            EXPECT_TRUE(inside);
        }
    }
}

} // namespace
} // namespace ravlo::shell
