/*
 * Builds the brand and ember colour lists and lays them out as linear gradients over a rectangle.
 * Each list is interpolated in OKLab once, on first use, and later calls return a reference to the
 * same list; the gradient itself is built anew for the rectangle given.
 */
#include "Theme.h"

#include "ColorPair.h"
#include "OKLab.h"

#include <array>

namespace ravlo::ui::Theme {
namespace {

// Four stops make 3 · 8 + 1 = 25 colours, three make 2 · 8 + 1 = 17.
constexpr int kPerSegment = 8;

} // namespace

QColor emberStart()
{
    return rgb(0xFFB04F);
}

const QList<QColor> &brandColors()
{
    static const QList<QColor> colors = [] {
        constexpr std::array<std::uint32_t, 4> hexes{0xFEAA4C, 0xCF9294, 0x998BC7, 0x5385EC};
        return OKLab::stops(hexes, kPerSegment);
    }();
    return colors;
}

const QList<QColor> &brandDeepColors()
{
    static const QList<QColor> colors = [] {
        constexpr std::array<std::uint32_t, 3> hexes{0xC2410C, 0x7C3AED, 0x1D4ED8};
        return OKLab::stops(hexes, kPerSegment);
    }();
    return colors;
}

const QList<QColor> &emberColors()
{
    static const QList<QColor> colors = [] {
        constexpr std::array<std::uint32_t, 3> hexes{0xFF7A45, 0xFF5A4E, 0xF0457A};
        return OKLab::stops(hexes, kPerSegment);
    }();
    return colors;
}

QColor emberGlow()
{
    return rgb(0xF0457A, 0.28);
}

QLinearGradient evenGradient(const QList<QColor> &colors, QPointF start, QPointF end)
{
    QLinearGradient gradient(start, end);
    const qsizetype n = colors.size();
    // The last index lands on 1, so 25 colours sit 1/24 apart; a single colour is placed at 0
    // because n - 1 would divide by zero.
    for (qsizetype i = 0; i < n; ++i)
        gradient.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), colors[i]);
    return gradient;
}

QLinearGradient brand(const QRectF &rect)
{
    return evenGradient(brandColors(), rect.topLeft(), rect.bottomRight());
}

QLinearGradient brandDeep(const QRectF &rect)
{
    return evenGradient(brandDeepColors(), rect.topLeft(), rect.bottomRight());
}

QLinearGradient ember(const QRectF &rect)
{
    const qreal y = rect.center().y();
    return evenGradient(emberColors(), QPointF(rect.left(), y), QPointF(rect.right(), y));
}

} // namespace ravlo::ui::Theme
