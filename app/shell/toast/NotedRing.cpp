#include "NotedRing.h"

#include <ui/tokens/ColorPair.h>

#include <QPainter>

namespace ravlo::shell {

NotedRing::NotedRing(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF NotedRing::ringFrame() const
{
    const QPointF centre = QRectF(rect()).center();
    return {centre.x() - kDiameter / 2, centre.y() - kDiameter / 2, kDiameter, kDiameter};
}

void NotedRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::rgb(0xFFFFFF, kOpacity), kLineWidth));
    p.setBrush(Qt::NoBrush);
    // Inside the edge: the line's centre runs half its width in from the circle.
    const double inset = kLineWidth / 2;
    p.drawEllipse(ringFrame().adjusted(inset, inset, -inset, -inset));
}

} // namespace ravlo::shell
