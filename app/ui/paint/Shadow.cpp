#include "Shadow.h"

#include "Blur.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

// The scale from the painter's logical coordinates to device pixels, so blurs are made at the
// resolution they are shown at.
double deviceScale(const QPainter &painter)
{
    const QTransform &t = painter.deviceTransform();
    return std::max(1e-3, std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21())));
}

// `shape` filled with `color` and blurred, as an image covering `area` (logical coordinates).
QImage blurredShape(const QPainter &painter, const QPainterPath &shape, const QColor &color, double radius,
                    QRectF &area)
{
    const double reach = blurReach(radius) + 1.0;
    area = shape.boundingRect().adjusted(-reach, -reach, reach, reach);
    const double scale = deviceScale(painter);
    const QSize pixels(std::max(1, int(std::ceil(area.width() * scale))),
                       std::max(1, int(std::ceil(area.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(shape, color);
    }
    return blurred(image, blurSigma(radius) * scale);
}

} // namespace

void drawShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius, QPointF offset)
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    QRectF area;
    const QImage image = blurredShape(painter, shape, color, radius, area);
    painter.drawImage(area.translated(offset), image);
}

void drawBlurredShape(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius)
{
    drawShadow(painter, shape, color, radius, QPointF(0, 0));
}

void drawOutsideShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius, QPointF offset)
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    QRectF area;
    QImage image = blurredShape(painter, shape, color, radius, area);
    const double scale = image.width() / std::max(area.width(), 1e-6);
    {
        // Cut the shape itself out of the shadow (destination-out), where it lands after the
        // offset moves the shadow: only what lies outside the shape remains.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.scale(scale, scale);
        p.translate(-area.topLeft() - offset);
        p.fillPath(shape, Qt::black);
    }
    painter.drawImage(area.translated(offset), image);
}

} // namespace ravlo::ui
