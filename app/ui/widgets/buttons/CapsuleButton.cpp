/*
 * Narrows the tonal button to one free measure, its height, by fixing the font size at 13 and the
 * inset at 14.
 */
#include "CapsuleButton.h"

#include "ButtonColors.h"

namespace ravlo::ui {

CapsuleButton::CapsuleButton(const QString &text, ColorPair tint, bool destructive, double height, QWidget *parent)
    : TonalButton(text, destructive, parent), tint_(tint)
{
    // Without this the hover amount would also rise while the button is disabled.
    setHoverNeedsEnabled(true);
    setHeight(height);
}

void CapsuleButton::setHeight(double height)
{
    setLabelMetrics(13, 14, height);
}

QColor CapsuleButton::labelColor() const
{
    const QColor color = TonalButton::labelColor();
    return isEnabled() ? color : withOpacity(color, 0.4);
}

} // namespace ravlo::ui
