#include "RoundedShadowEffect.h"

#include <ui/paint/Blur.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>

#include <QPainter>
#include <QPixmap>

namespace ravlo::ui {

RoundedShadowEffect::RoundedShadowEffect(QObject *parent) : QGraphicsEffect(parent)
{}

void RoundedShadowEffect::setShadow(QSizeF size, double cornerRadius, const QColor &color, double radius,
                                    QPointF offset)
{
    if (size == size_ && cornerRadius == cornerRadius_ && color == color_ && radius == radius_ && offset == offset_)
        return;
    size_ = size;
    cornerRadius_ = cornerRadius;
    color_ = color;
    radius_ = radius;
    offset_ = offset;
    updateBoundingRect();
    update();
}

QPainterPath RoundedShadowEffect::shapeIn(const QRectF &rect) const
{
    QRectF shape(QPointF(0, 0), size_);
    shape.moveCenter(rect.center());
    return roundedRect(shape, cornerRadius_);
}

QRectF RoundedShadowEffect::boundingRectFor(const QRectF &rect) const
{
    if (size_.isEmpty())
        return rect;
    const double reach = blurReach(radius_) + 1.0;
    return rect.united(shapeIn(rect).boundingRect().adjusted(-reach, -reach, reach, reach).translated(offset_));
}

void RoundedShadowEffect::draw(QPainter *painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    drawShadow(*painter, shapeIn(sourceBoundingRect(Qt::LogicalCoordinates)), color_, radius_, offset_);
    // The widget itself through its pixmap, pixel for pixel: drawSource() would be cheaper, but
    // QWidget::render() of a widget that is not on screen (a grab, a screenshot) draws such a
    // child at twice its offset.
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &origin, QGraphicsEffect::NoPad);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}

} // namespace ravlo::ui
