#pragma once

#include <QBrush>
#include <QGradientStops>
#include <QPainterPath>
#include <QRectF>

namespace ravlo::ui {

// A rounded rectangle (the radius is limited to half the shorter side).
QPainterPath roundedRect(const QRectF &rect, double radius);
// A capsule: a rounded rectangle whose ends are half circles.
QPainterPath capsule(const QRectF &rect);
QPainterPath circle(const QRectF &rect);

// `path` traced along its inside edge by a line of `width`: the shape of a border drawn inside
// the shape, as a fillable ring.
QPainterPath insideStroke(const QPainterPath &path, double width);

// An elliptical gradient filling `frame`: its colour at radius fraction 0 is the centre, and
// fraction 0.5 is the ellipse inscribed in the frame. Past the last stop the last colour holds.
QBrush ellipticalGradient(const QRectF &frame, const QGradientStops &stops);
// The same with its centre at `center` (in the frame's coordinates).
QBrush ellipticalGradient(const QRectF &frame, QPointF center, const QGradientStops &stops);

} // namespace ravlo::ui
