#pragma once

#include <QColor>

#include <algorithm>

namespace ravlo::ui {

// `from` blended towards `to` by `t` (0 gives `from`, 1 gives `to`, clamped), channel by channel
// in sRGB with the opacity, as a colour animation between the two shows it.
inline QColor mixColors(const QColor &from, const QColor &to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace ravlo::ui
