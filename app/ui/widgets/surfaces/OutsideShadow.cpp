/*
 * Paints the inherited shape, colour and radius with a downward offset of its own, read at each
 * paint.
 */
#include "OutsideShadow.h"

#include <ui/paint/Shadow.h>

#include <QPainter>

namespace ravlo::ui {

void OutsideShadow::setY(double points)
{
    y_ = points;
    update();
}

void OutsideShadow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawOutsideShadow(p, shape(), color(), radius(), QPointF(0, y_));
}

} // namespace ravlo::ui
