/*
 * Picks the label's size and inset from the height it is given, and shows the disabled state
 * through the capsule's fill alone, leaving the label's colour unchanged.
 */
#include "PrimaryButton.h"

#include "ButtonColors.h"

#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::ui {

PrimaryButton::PrimaryButton(const QString &text, double height, QWidget *parent) : PillButton(text, parent)
{
    setPressLook({0.98, 0.0});
    // Replaces the fixed width policy that the PillButton constructor has just set.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHeight(height);
}

void PrimaryButton::setHeight(double height)
{
    const bool tall = height >= 44;
    setLabelMetrics(tall ? 15 : 13, tall ? 26 : 18, height);
}

void PrimaryButton::paintBackground(QPainter &painter, const QPainterPath &capsule)
{
    const QColor fill = Palette::ink.on(this);
    painter.fillPath(capsule, isEnabled() ? fill : withOpacity(fill, 0.35));
}

QColor PrimaryButton::labelColor() const
{
    return Palette::inverse.on(this);
}

} // namespace ravlo::ui
