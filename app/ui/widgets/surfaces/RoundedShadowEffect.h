#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPainterPath>
#include <QSizeF>

namespace ravlo::ui {

// The shadow of a rounded rectangle centred in a widget, drawn under the widget's own drawing and
// beyond its rectangle (a widget cannot paint outside itself; its effect can). The shadow follows
// paint/Shadow.h's drawShadow. It depends on the widget's size only through the centring, so it is
// right whether or not the widget has been shown or told of a resize.
class RoundedShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit RoundedShadowEffect(QObject *parent = nullptr);

    // A rectangle of `size` with corners of `cornerRadius` casts `color`, blurred with `radius`
    // points and moved by `offset`.
    void setShadow(QSizeF size, double cornerRadius, const QColor &color, double radius, QPointF offset);

    // The casting shape when the widget fills `rect`.
    QPainterPath shapeIn(const QRectF &rect) const;
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    QSizeF size_;
    double cornerRadius_ = 0;
    QColor color_;
    double radius_ = 0;
    QPointF offset_;
};

} // namespace ravlo::ui
