/*
 * Computes the panel's corner from plain rectangles, without touching a window. place() picks an
 * anchor, finds the usable area of its screen, chooses a side and finally clamps both coordinates
 * into that area.
 */
#include "PanelPlacement.h"

#include <algorithm>
#include <limits>

namespace ravlo::shell::PanelPlacement {
namespace {

// Squared distance from `point` to the nearest point of `rect`.
qint64 distanceSquared(const QRect &rect, QPoint point)
{
    // QRect::right() and bottom() are the last pixels inside, so a point within the rectangle
    // gives 0 on both axes.
    const qint64 dx = point.x() < rect.left() ? rect.left() - point.x() : std::max(0, point.x() - rect.right());
    const qint64 dy = point.y() < rect.top() ? rect.top() - point.y() : std::max(0, point.y() - rect.bottom());
    return dx * dx + dy * dy;
}

std::optional<QRect> availableAround(QPoint point, const QList<DisplayScreen> &screens)
{
    const DisplayScreen *best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const DisplayScreen &screen : screens) {
        const qint64 distance = distanceSquared(screen.geometry, point);
        // Strictly less, so of equally near screens the first in the list wins.
        if (distance < bestDistance) {
            best = &screen;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return best->available.isEmpty() ? best->geometry : best->available;
}

// `start` moved so that [start, start + length) lies within [low, high]; the low end wins
// when the span is shorter than `length`.
int keepWithin(int start, int length, int low, int high)
{
    // With a length of 348 in [0, 1919], a start of 1700 becomes 1572, the last one that fits.
    return std::max(low, std::min(start, high + 1 - length));
}

} // namespace

QPoint place(QSize panel, const std::optional<QRect> &icon, QPoint pointer, const QList<DisplayScreen> &screens)
{
    const QRect anchor = icon && icon->isValid() ? *icon : QRect(pointer, QSize(1, 1));
    const std::optional<QRect> area = availableAround(anchor.center(), screens);

    // An anchor at 1000, 24 wide, puts a 348-wide panel at 838.
    const int x = anchor.left() + (anchor.width() - panel.width()) / 2;
    const int below = anchor.bottom() + 1 + kGap;
    const int above = anchor.top() - kGap - panel.height();
    if (!area)
        return {x, below};

    int y = below;
    const bool fitsBelow = below + panel.height() <= area->bottom() + 1;
    const bool fitsAbove = above >= area->top();
    if (!fitsBelow) {
        const int roomBelow = area->bottom() + 1 - below;
        const int roomAbove = anchor.top() - kGap - area->top();
        // Equal room keeps the panel below; the clamp at the end may then push it over the anchor.
        if (fitsAbove || roomAbove > roomBelow)
            y = above;
    }
    return {keepWithin(x, panel.width(), area->left(), area->right()),
            keepWithin(y, panel.height(), area->top(), area->bottom())};
}

} // namespace ravlo::shell::PanelPlacement
