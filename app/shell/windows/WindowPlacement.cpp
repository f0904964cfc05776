#include "WindowPlacement.h"

#include <screens/Screens.h>

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {

QPoint WindowPlacement::centred(QSize size, const QRect &area)
{
    // Offsets from the area's top-left corner. Across: the centred offset, never left of the
    // area, and never so far right that the window leaves it while it fits.
    const int spareWidth = area.width() - size.width();
    const int x = std::min(std::max(0, spareWidth), std::max(0, spareWidth / 2));
    // Down: the raised centre, never above the area's top; but never lower than the offset that
    // puts the window's bottom edge on the area's bottom edge, which wins when the window is
    // taller than the area (the rule of a bottom-left origin, where the bottom edge is kept).
    const int spareHeight = area.height() - size.height();
    const int raised = int(std::floor(spareHeight / 2.0 - kRaise * area.height()));
    const int y = std::min(spareHeight, std::max(0, raised));
    return area.topLeft() + QPoint(x, y);
}

std::optional<QRect> WindowPlacement::activeArea(const Screens &screens)
{
    const QList<DisplayScreen> all = screens.screens();
    if (all.isEmpty())
        return std::nullopt;
    const QPoint pointer = screens.pointer();
    const auto holding = std::find_if(all.cbegin(), all.cend(),
                                      [&](const DisplayScreen &screen) { return screen.geometry.contains(pointer); });
    return holding != all.cend() ? holding->available : all.front().available;
}

void centreOnTheActiveScreen(QWidget &window, const Screens &screens)
{
    if (const std::optional<QRect> area = WindowPlacement::activeArea(screens))
        window.move(WindowPlacement::centred(window.frameGeometry().size(), *area));
}

} // namespace ravlo::shell
