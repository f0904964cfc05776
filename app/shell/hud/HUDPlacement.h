#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace ravlo::shell {

// Where the HUD panel goes on a screen, in Qt's coordinates (origin top left, y down, the
// screen's device-independent pixels as points).
//
// The pill sits in a band whose bottom edge is kBandAbove points above the bottom of the
// screen's usable area; the panel reaches kBelowBand points below that edge (its content pads
// the pill there) and is `size.height()` high. The panel is centred across the usable area,
// `size.width()` wide but never wider than the area, and kept inside it across.
//
// When the application's own front window meets the band, the band moves out of its way: to
// end kOwnWindowGap points below the window when its bottom edge then stays kMargin points
// above the usable bottom, else to start kOwnWindowGap points above the window when its top
// then stays kMargin points below the usable top, else it stays where it was. The band taken
// for this test is `occupiedHeight` points high (clamped to 0 … size.height()).
struct HUDPlacement {
    static constexpr int kBandAbove = 96;
    static constexpr int kBelowBand = 30;
    static constexpr int kOwnWindowGap = 12;
    static constexpr int kMargin = 8;
    // The band of a panel whose bubble may still grow: the pill and the room above it.
    static constexpr int kReservedBand = 102;

    // The panel's frame on the usable area `visible`; none when `visible` is empty. `ownWindow`
    // counts only where it meets `visible`.
    static std::optional<QRect> frame(const QRect &visible, QSize size, int occupiedHeight,
                                      const std::optional<QRect> &ownWindow);
};

} // namespace ravlo::shell
