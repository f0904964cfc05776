#include "Shadow.h"

#include "Blur.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <list>
#include <mutex>

namespace ravlo::ui {
namespace {

// The scale from the painter's logical coordinates to device pixels, so blurs are made at the
// resolution they are shown at.
double deviceScale(const QPainter &painter)
{
    const QTransform &t = painter.deviceTransform();
    return std::max(1e-3, std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21())));
}

// `shape` filled with `color` and blurred at `scale`, drawn with its area's top-left corner at
// the origin.
QImage renderBlurredShape(const QPainterPath &local, QSizeF areaSize, const QColor &color, double radius, double scale)
{
    const QSize pixels(std::max(1, int(std::ceil(areaSize.width() * scale))),
                       std::max(1, int(std::ceil(areaSize.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.fillPath(local, color);
    }
    return blurred(image, blurSigma(radius) * scale);
}

// The blurred shapes drawn last. A view repaints its shadows with every frame of anything that
// animates over them (a switch sliding in a card repaints the card), and a shape moved along
// keeps its picture: entries are keyed by the shape relative to its area, so only a new shape,
// colour, radius or scale is blurred again.
class BlurredShapes {
public:
    QImage get(const QPainterPath &local, QSizeF areaSize, const QColor &color, double radius, double scale)
    {
        const std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->radius == radius && it->scale == scale && it->color == color.rgba64() && it->local == local) {
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().image;
            }
        }
        entries_.push_front(
            {local, color.rgba64(), radius, scale, renderBlurredShape(local, areaSize, color, radius, scale)});
        if (entries_.size() > kEntries)
            entries_.pop_back();
        return entries_.front().image;
    }

private:
    static constexpr std::size_t kEntries = 32;
    struct Entry {
        QPainterPath local;
        QRgba64 color;
        double radius;
        double scale;
        QImage image;
    };
    std::mutex mutex_; // painting may happen on any thread that draws into an image
    std::list<Entry> entries_;
};

// `shape` filled with `color` and blurred, as an image covering `area` (logical coordinates).
QImage blurredShape(const QPainter &painter, const QPainterPath &shape, const QColor &color, double radius,
                    QRectF &area)
{
    static BlurredShapes *cache = new BlurredShapes; // lives as long as the process
    const double reach = blurReach(radius) + 1.0;
    area = shape.boundingRect().adjusted(-reach, -reach, reach, reach);
    return cache->get(shape.translated(-area.topLeft()), area.size(), color, radius, deviceScale(painter));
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
