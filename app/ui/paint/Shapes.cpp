/*
 * Builds the paths and gradient brushes that views fill. The shapes are plain QPainterPaths, so
 * the result of one function, such as capsule(), can be passed to insideStroke().
 */
#include "Shapes.h"

#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>

namespace ravlo::ui {

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2.0);
}

QPainterPath circle(const QRectF &rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath insideStroke(const QPainterPath &path, double width)
{
    QPainterPathStroker stroker;
    // A stroke is centred on its path, so it is made twice as wide and the outer half cut off by
    // the intersection: width 1 strokes 2 and keeps the inner 1.
    stroker.setWidth(width * 2.0);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).intersected(path);
}

QBrush ellipticalGradient(const QRectF &frame, const QGradientStops &stops)
{
    return ellipticalGradient(frame, frame.center(), stops);
}

QBrush ellipticalGradient(const QRectF &frame, QPointF center, const QGradientStops &stops)
{
    // A unit circle of radius 1 at the origin, stretched so that radius fraction 1 reaches twice
    // the inscribed ellipse (the frame's width and height as semi-axes).
    QRadialGradient gradient(QPointF(0, 0), 1.0);
    gradient.setStops(stops);
    gradient.setSpread(QGradient::PadSpread);
    QBrush brush(gradient);
    QTransform transform;
    // Qt applies the later call first: the circle is scaled about the origin, then moved to the
    // centre.
    transform.translate(center.x(), center.y());
    // A 200 × 100 frame puts fraction 0.5 at 100 across and 50 down from the centre. The lower
    // limit keeps the transform invertible for an empty frame.
    transform.scale(std::max(frame.width(), 1e-6), std::max(frame.height(), 1e-6));
    brush.setTransform(transform);
    return brush;
}

} // namespace ravlo::ui
