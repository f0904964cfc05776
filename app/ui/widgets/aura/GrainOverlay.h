#pragma once

#include <QRectF>

class QPainter;

namespace ravlo::ui {

// Tiles the grain image (Grain.h) over `area` at `opacity`, blended onto what is already drawn
// with the overlay blend mode: light grains lighten, dark ones darken, mid grey leaves the
// picture as it is. Pixels are taken as they are (no smoothing), 2 × 2 grain pixels a point.
// Leaves the painter's state as it found it. It is drawing only: nothing here takes the mouse.
void drawGrainOverlay(QPainter &painter, const QRectF &area, double opacity);

} // namespace ravlo::ui
