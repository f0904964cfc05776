/*
 * Paints the widget's whole rectangle as one antialiased rounded shape, asking the colour pair for
 * this widget's colour at every paint.
 */
#include "RoundedFill.h"

#include <ui/paint/Shapes.h>

#include <QPainter>

namespace ravlo::shell {

RoundedFill::RoundedFill(ui::ColorPair fill, double radius, QWidget *parent)
    : QWidget(parent), fill_(fill), radius_(radius)
{}

void RoundedFill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ui::roundedRect(QRectF(rect()), radius_), fill_.on(this));
}

} // namespace ravlo::shell
