#pragma once

#include <ui/testing/UiTest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <optional>

// Pixel probes of the cards' tests, for text and marks drawn on a transparent image.
// Each area's probes have a namespace of their own: the test executable links every area, and
// two inline helpers of one name and signature would be one function to the linker.
namespace ravlo::ui::testing::cards {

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

// The colour of the most opaque pixel in `area` (text is drawn at full coverage in the middle of
// its strokes, so that pixel shows the text's own colour).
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

// The colour of the pixel of `area` least like `background` (the middle of a letter drawn on it).
inline QColor furthestFrom(const QImage &image, const QRect &area, const QColor &background)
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

} // namespace ravlo::ui::testing::cards

namespace ravlo::ui::testing {
using namespace cards;
} // namespace ravlo::ui::testing
