#pragma once

#include <ui/paint/Shapes.h>

#include <QPoint>
#include <QRectF>

namespace ravlo::ui {

// Whether the pixel at `pos` (its centre) lies inside the capsule that fills `rect`: the hit area
// of the controls drawn as capsules, whose rounded ends do not take clicks at their corners.
inline bool capsuleContains(const QRectF &rect, const QPoint &pos)
{
    return capsule(rect).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace ravlo::ui
