#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace ravlo::ui {

// Draws the shadow that `shape` filled with `color` casts: the shape blurred with `radius`
// (see Blur.h) and moved by `offset`. Only the shadow is drawn, not the shape.
void drawShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius, QPointF offset);

// Draws `shape` filled with `color`, blurred with `radius`, so that it fades out at its edges
// (a glow).
void drawBlurredShape(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius);

// Draws the shadow of `shape` only outside the shape: inside it stays untouched, so a translucent
// surface drawn over it is not darkened through.
void drawOutsideShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius,
                       QPointF offset);

} // namespace ravlo::ui
