/*
 * Turns constant colour values into QColor objects at draw time, choosing night or day through
 * ThemeMode for the drawing widget.
 */
#include "ColorPair.h"

#include "ThemeMode.h"

namespace ravlo::ui {

QColor Rgb::color() const
{
    return rgb(hex, alpha);
}

QColor ColorPair::on(const QWidget *widget) const
{
    return resolve(ThemeMode::isDark(widget));
}

QColor rgb(std::uint32_t hex, qreal alpha)
{
    QColor c(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace ravlo::ui
