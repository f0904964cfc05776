#pragma once

#include <QColor>

#include <algorithm>

namespace ravlo::account {

// `color` with `amount` added to each colour channel and kept within 0 and 1, its opacity left
// as it is: the brightness adjustment of the provider buttons, where 0 changes nothing, 1 turns
// the colour white and -1 black.
inline QColor brightened(const QColor &color, double amount)
{
    if (amount == 0.0)
        return color;
    const QColor rgb = color.toRgb();
    const auto move = [amount](float channel) { return float(std::clamp(channel + amount, 0.0, 1.0)); };
    return QColor::fromRgbF(move(rgb.redF()), move(rgb.greenF()), move(rgb.blueF()), rgb.alphaF());
}

} // namespace ravlo::account
