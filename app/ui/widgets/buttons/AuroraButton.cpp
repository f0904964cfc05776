/*
 * Fills in the pill button's drawing hooks with an ember capsule and a white label.
 */
#include "AuroraButton.h"

#include "EmberCapsule.h"

#include <ui/tokens/ColorPair.h>

namespace ravlo::ui {

AuroraButton::AuroraButton(const QString &text, double height, QWidget *parent) : PillButton(text, parent)
{
    setPressLook(kCapsulePress);
    // Painting is clipped to the widget, so the glow needs this room around the capsule.
    setContentsMargins(EmberCapsule::glowRoom());
    setHeight(height);
}

void AuroraButton::setHeight(double height)
{
    // Only the height varies; label size and inset stay fixed.
    setLabelMetrics(15, 28, height);
}

void AuroraButton::paintBackground(QPainter &painter, const QPainterPath &capsule)
{
    EmberCapsule::paint(painter, capsule);
}

QColor AuroraButton::labelColor() const
{
    return rgb(0xFFFFFF);
}

} // namespace ravlo::ui
