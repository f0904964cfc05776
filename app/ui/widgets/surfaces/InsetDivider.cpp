/*
 * Draws one filled rectangle, its colour and side worked out at each paint.
 */
#include "InsetDivider.h"

#include <ui/tokens/Palette.h>

#include <QPainter>

#include <algorithm>

namespace ravlo::ui {

InsetDivider::InsetDivider(double inset, double opacity, double thickness, QWidget *parent)
    : QWidget(parent), inset_(inset), opacity_(opacity), thickness_(thickness)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InsetDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = Palette::hairline.on(this);
    // Multiplied, so that the hairline's own transparency counts: an alpha of 0.5 at opacity 0.5
    // gives 0.25.
    color.setAlphaF(color.alphaF() * float(opacity_));
    // Width 200 with inset 16 leaves 184, starting at 16, or at 0 when right to left; an inset
    // past the width leaves 0.
    const double length = std::max(0.0, width() - inset_);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    painter.fillRect(QRectF(rightToLeft ? 0 : inset_, 0, length, thickness_), color);
}

} // namespace ravlo::ui
