#pragma once

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace ravlo::ui {

// The length one point of the painter's world has in its unrotated device space (at least
// 1/1000, so that a collapsed transform never divides by zero).
inline double worldScale(const QTransform &t)
{
    return std::max(1e-3, std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21())));
}

} // namespace ravlo::ui
