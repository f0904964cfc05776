/*
 * Works out the panel's rectangle from its arguments alone: width and x first, then the band's
 * bottom edge, which the application's own window may push down or up, and last the panel's top,
 * counted back from that edge.
 */
#include "HUDPlacement.h"

#include <algorithm>
#include <cmath>

namespace ravlo::shell {

std::optional<QRect> HUDPlacement::frame(const QRect &visible, QSize size, int occupiedHeight,
                                         const std::optional<QRect> &ownWindow)
{
    if (visible.width() <= 0 || visible.height() <= 0)
        return std::nullopt;
    const int top = visible.y();
    // Edges are y plus height because QRect::bottom() is one less.
    const int bottom = visible.y() + visible.height(); // the edge below the last row
    const int width = std::min(visible.width(), size.width());
    const int centred = int(std::floor(visible.x() + (visible.width() - width) / 2.0));
    const int x = std::min(visible.x() + visible.width() - width, std::max(visible.x(), centred));

    // The band's bottom edge.
    int bandBottom = bottom - kBandAbove;
    if (ownWindow && ownWindow->intersects(visible)) {
        const QRect &window = *ownWindow;
        // A taller panel tests only its lower part, so its empty room may overlap the window.
        const int band = std::clamp(occupiedHeight, 0, size.height());
        const QRect occupied(x, bandBottom - band, width, band);
        if (occupied.intersects(window)) {
            const int windowBottom = window.y() + window.height();
            const int below = windowBottom + kOwnWindowGap + band; // band under the window
            const int above = window.y() - kOwnWindowGap;          // band over the window
            if (below <= bottom - kMargin)
                bandBottom = below;
            else if (above - band >= top + kMargin)
                bandBottom = above;
        }
    }
    // With a usable area of 1920 × 1040 at the origin, a 320 × 120 panel and no window, bandBottom
    // is 944 and the panel lies at x 800, y 854.
    return QRect(x, bandBottom + kBelowBand - size.height(), width, size.height());
}

} // namespace ravlo::shell
