#include "BlurFadeEffect.h"
#include "WorldScale.h"

#include <ui/paint/Blur.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace ravlo::ui {

BlurFadeEffect::BlurFadeEffect(QObject *parent) : QGraphicsEffect(parent)
{}

BlurFadeEffect::BlurFadeEffect(double progress, double distance, double blur, QObject *parent)
    : QGraphicsEffect(parent), progress_(std::clamp(progress, 0.0, 1.0)), distance_(distance), blur_(blur)
{}

void BlurFadeEffect::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == progress_)
        return;
    progress_ = progress;
    update();
}

void BlurFadeEffect::setDistance(double points)
{
    if (points == distance_)
        return;
    distance_ = points;
    updateBoundingRect();
    update();
}

void BlurFadeEffect::setBlur(double points)
{
    if (points == blur_)
        return;
    blur_ = points;
    updateBoundingRect();
    update();
}

double BlurFadeEffect::blurRadius() const
{
    return blur_ > 0 ? (1.0 - progress_) * blur_ : 0.0;
}

double BlurFadeEffect::offset() const
{
    return (1.0 - progress_) * distance_;
}

QRectF BlurFadeEffect::boundingRectFor(const QRectF &rect) const
{
    // Independent of progress, so that an animation only repaints and never re-measures.
    const double reach = blur_ > 0 ? blurReach(blur_) + 1.0 : 0.0;
    const QRectF spread = rect.adjusted(-reach, -reach, reach, reach);
    return spread.united(spread.translated(0, distance_));
}

void BlurFadeEffect::draw(QPainter *painter)
{
    if (progress_ <= 0.0)
        return; // fully transparent: nothing to draw
    // The content is drawn once into a pixmap and that is faded as a whole, so overlapping parts
    // of it do not show through each other. At progress 1 the pixmap is drawn as it is, pixel for
    // pixel: drawSource() would be cheaper, but QWidget::render() of a widget that is not on
    // screen (a grab, a screenshot) draws such a child at twice its offset.
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QTransform world = painter->worldTransform();
    const QPointF shift = world.map(QPointF(0, offset())) - world.map(QPointF(0, 0));

    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * progress_);
    const double radius = blurRadius();
    if (radius > 0)
        drawBlurred(painter, pixmap, QPointF(origin) + shift, blurSigma(radius) * worldScale(world));
    else
        painter->drawPixmap(QPointF(origin) + shift, pixmap);
    painter->restore();
}

void BlurFadeEffect::drawBlurred(QPainter *painter, const QPixmap &pixmap, QPointF at, double sigmaPoints)
{
    // Blurred at the resolution it is shown at, on a margin wide enough for the blur to fade out.
    const double ratio = pixmap.devicePixelRatio();
    const double sigma = sigmaPoints * ratio;
    const int margin = int(std::ceil(3.0 * sigma)) + 1;
    QImage source = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1.0);
    QImage padded(source.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    {
        QPainter p(&padded);
        p.drawImage(QPoint(margin, margin), source);
    }
    QImage image = blurred(padded, sigma);
    image.setDevicePixelRatio(ratio);
    painter->drawImage(at - QPointF(margin / ratio, margin / ratio), image);
}

} // namespace ravlo::ui
