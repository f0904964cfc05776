// Where the HUD's panel goes, in Qt's coordinates.

#include <shell/hud/HUDPlacement.h>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

TEST(HUDPlacementTest, BandAboveTheBottomCentredAndOutOfTheWayOfTheOwnWindow)
{
    // A usable area 1280 × 760 at (0, 40): its bottom edge is at 800, so the band ends at 704 and
    // a panel 46 high reaches 30 below it, to 734: its top is at 688.
    const QRect visible(0, 40, 1280, 760);
    const QSize pill(260, 46);
    const QSize reserving(516, 480);
    struct Case {
        const char *name;
        QRect visible;
        QSize size;
        int occupied;
        std::optional<QRect> own;
        std::optional<QRect> frame;
    };
    const std::vector<Case> cases{
        {"no own window", visible, pill, 46, std::nullopt, QRect(510, 688, 260, 46)},
        {"an own window elsewhere", visible, pill, 46, QRect(0, 40, 300, 300), QRect(510, 688, 260, 46)},
        {"an own window off the screen", visible, pill, 46, QRect(2000, 600, 600, 200), QRect(510, 688, 260, 46)},
        // The window from 300 to 680 covers the band (658 … 704); the band then ends 12 + 46
        // below the window, at 738, within 8 of the bottom (792).
        {"below the own window", visible, pill, 46, QRect(400, 300, 480, 380), QRect(510, 722, 260, 46)},
        // Its bottom at 760: below would end at 818, past 792; above: the band ends at 388 and
        // starts at 342, at least 48.
        {"above the own window", visible, pill, 46, QRect(400, 400, 480, 360), QRect(510, 372, 260, 46)},
        // From 60 to 780: neither below (ends at 838) nor above (starts at 2 < 48): it stays.
        {"neither", visible, pill, 46, QRect(400, 60, 480, 720), QRect(510, 688, 260, 46)},
        // Exactly at the margins: below ends at 792; above starts at 48.
        {"below, at the margin", visible, pill, 46, QRect(400, 600, 480, 134), QRect(510, 776, 260, 46)},
        {"above, at the margin", visible, pill, 46, QRect(400, 106, 480, 700), QRect(510, 78, 260, 46)},
        // A reserving panel without preview text: the band is 102 high. The window from 620
        // to 650 misses the pill's 46 but meets the 102 (602 … 704); below: 650 + 12 + 102 =
        // 764 ≤ 792.
        {"the 102 reserve meets the window", visible, reserving, 102, QRect(400, 620, 480, 30),
         QRect(382, 314, 516, 480)},
        {"the pill alone misses it", visible, reserving, 46, QRect(400, 620, 480, 30), QRect(382, 254, 516, 480)},
        // The whole panel height is the band when the preview has text: a window high above
        // the pill still meets it, and there is room neither below nor above.
        {"the whole panel with a preview", visible, reserving, 480, QRect(400, 300, 480, 30),
         QRect(382, 254, 516, 480)},
        // Wider than the area: as wide as the area, at its left edge.
        {"width clamp", QRect(100, 0, 200, 600), QSize(260, 46), 46, std::nullopt, QRect(100, 488, 200, 46)},
        {"a second screen to the right", QRect(1280, 0, 1920, 1080), pill, 46, std::nullopt, QRect(2110, 968, 260, 46)},
        {"an empty area", QRect(0, 0, 0, 800), pill, 46, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HUDPlacement::frame(c.visible, c.size, c.occupied, c.own), c.frame);
    }
}

} // namespace
} // namespace ravlo::shell
