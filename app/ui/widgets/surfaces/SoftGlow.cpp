/*
 * Hands the decoration's shape, colour and radius to drawBlurredShape on each repaint.
 */
#include "SoftGlow.h"

#include <ui/paint/Shadow.h>

#include <QPainter>

namespace ravlo::ui {

void SoftGlow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawBlurredShape(p, shape(), color(), radius());
}

} // namespace ravlo::ui
