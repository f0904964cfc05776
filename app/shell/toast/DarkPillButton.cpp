/*
 * Gives PillButton its metrics, press look and colours for dark panels; the fill follows the press
 * amount instead of switching between two states.
 */
#include "DarkPillButton.h"

#include <ui/tokens/ColorPair.h>

#include <QPainter>

#include <algorithm>

namespace ravlo::shell {

DarkPillButton::DarkPillButton(const QString &text, QWidget *parent) : PillButton(text, parent)
{
    setLabelMetrics(12, 12, 26);
    setPressLook({0.96, 0.0});
    setFocusPolicy(Qt::NoFocus);
}

void DarkPillButton::paintBackground(QPainter &painter, const QPainterPath &capsule)
{
    // The spring may carry the press a little past either end.
    const double press = std::clamp(pressAmount(), 0.0, 1.0);
    // Blends the two opacities: half pressed gives 0.16 + 0.10 * 0.5 = 0.21.
    painter.fillPath(capsule, ui::rgb(0xFFFFFF, kRestFill + (kPressedFill - kRestFill) * press));
}

QColor DarkPillButton::labelColor() const
{
    return ui::rgb(0xFFFFFF);
}

} // namespace ravlo::shell
