#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace ravlo {
class Screens;
}

namespace ravlo::shell {

// Where an application window first appears, in Qt's coordinates (origin top left, y down,
// device-independent pixels).
struct WindowPlacement {
    // The share of the area's height by which a window's centre sits above the area's centre.
    static constexpr double kRaise = 0.06;

    // The top-left corner of a window of `size` placed in `area`: centred across, its centre
    // kRaise × the area's height above the area's middle, and kept inside the area where it
    // fits. A window wider than the area has its left edge on the area's left edge; one taller
    // than the area has its bottom edge on the area's bottom edge (its top lies above the area).
    static QPoint centred(QSize size, const QRect &area);

    // The available area (without panels and docks) of the screen that holds the pointer; when
    // no screen holds it, that of the primary screen (the first that `screens` lists); none
    // when there is no screen.
    static std::optional<QRect> activeArea(const Screens &screens);
};

// Moves the top-level `window` (its size unchanged) to WindowPlacement::centred() of its frame
// in WindowPlacement::activeArea(). Before a window's first showing its frame is its own size:
// the window manager's decorations are not known yet. With no screen at all the window is left
// where Qt puts it. GUI thread.
void centreOnTheActiveScreen(QWidget &window, const Screens &screens);

} // namespace ravlo::shell
