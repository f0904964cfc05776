#pragma once

#include <ui/paint/ColorMix.h>

#include <QColor>

// Colour arithmetic of the button styles, on colours already resolved for the widget drawing.
// Blends between two colours are mixColors() of paint/ColorMix.h.
namespace ravlo::ui {

// `color` with its opacity multiplied by `opacity` (clamped to 0…1).
QColor withOpacity(QColor color, double opacity);

} // namespace ravlo::ui
