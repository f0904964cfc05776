#pragma once

#include <ui/widgets/controls/ColorMix.h>

#include <QColor>

// Colour arithmetic of the button styles, on colours already resolved for the widget drawing.
// Blends between two colours are mixColors() of the controls' ColorMix.h (header only).
namespace ravlo::ui {

// `color` with its opacity multiplied by `opacity` (clamped to 0…1).
QColor withOpacity(QColor color, double opacity);

} // namespace ravlo::ui
