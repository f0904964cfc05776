#pragma once

#include "UiTest.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

// Pixel probes of rendered views.
namespace ravlo::ui::testing {

inline std::string describe(const QColor &c)
{
    return c.name(QColor::HexArgb).toStdString();
}

// near() as an assertion that names both colours when it fails.
inline ::testing::AssertionResult looksLike(const QColor &actual, const QColor &expected, int tolerance = 2)
{
    if (near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(actual) << " is not " << describe(expected) << " (within "
                                         << tolerance << ")";
}

// The first most opaque pixel in `area`, with its opacity (text is drawn at full coverage in the
// middle of its strokes, so that pixel shows the text's own colour).
inline QColor strongest(const QImage &image, const QRect &area)
{
    QColor best(0, 0, 0, 0);
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha())
                best = c;
    return best;
}

// The pixel of `area` whose colour lies farthest from `background` (the most inked pixel of a
// label drawn over an opaque fill).
inline QColor farthestFrom(const QImage &image, const QRect &area, const QColor &background)
{
    QColor best = background;
    int bestDistance = -1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                 std::abs(c.blue() - background.blue());
            if (distance > bestDistance) {
                best = c;
                bestDistance = distance;
            }
        }
    return best;
}

// The first and the last row, or column, of `area` holding a pixel that `marked` accepts.
template <typename Marked>
std::optional<std::pair<int, int>> extent(const QImage &image, const QRect &area, Qt::Orientation along, Marked marked)
{
    std::optional<std::pair<int, int>> found;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (!marked(image.pixelColor(x, y)))
                continue;
            const int at = along == Qt::Vertical ? y : x;
            found = found ? std::pair(std::min(found->first, at), std::max(found->second, at)) : std::pair(at, at);
        }
    return found;
}

// Rows or columns of `area` with a pixel at least half opaque.
inline std::optional<std::pair<int, int>> inkExtent(const QImage &image, const QRect &area, Qt::Orientation along)
{
    return extent(image, area, along, [](const QColor &c) { return c.alpha() >= 128; });
}

// Columns of `area` with a pixel that differs from `background` by more than `tolerance` in a
// channel: where ink was laid on an opaque fill.
inline std::optional<std::pair<int, int>> inkColumns(const QImage &image, const QRect &area, const QColor &background,
                                                     int tolerance = 24)
{
    return extent(image, area, Qt::Horizontal, [&](const QColor &c) { return !near(c, background, tolerance); });
}

// How many pixels of row `y` are at least half opaque: the width of a shape crossing the row.
inline int opaqueRun(const QImage &image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
    return count;
}

// The colour without its opacity.
inline QColor opaque(const QColor &color)
{
    return QColor(color.red(), color.green(), color.blue());
}

// `over` at opacity `alpha` composited on opaque `under`.
inline QColor blend(const QColor &under, const QColor &over, double alpha)
{
    auto mix = [alpha](int u, int o) { return int(std::lround(u + (o - u) * alpha)); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

} // namespace ravlo::ui::testing
