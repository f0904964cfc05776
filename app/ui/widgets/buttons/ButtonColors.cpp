/*
 * Scales a colour's alpha: 0.8 at opacity 0.5 becomes 0.4, while red, green and blue stay.
 */
#include "ButtonColors.h"

#include <algorithm>

namespace ravlo::ui {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

} // namespace ravlo::ui
