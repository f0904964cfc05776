#include "ScaleFadeEffect.h"
#include "WorldScale.h"

#include <ui/paint/Blur.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace ravlo::ui {
namespace {

// `source` blurred with `sigma` device pixels, on a margin wide enough for the blur to fade
// out; `margin` is set to that margin.
QImage blurredWithMargin(const QPixmap &source, double sigma, int &margin)
{
    margin = int(std::ceil(3.0 * sigma)) + 1;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    QImage padded(image.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    {
        QPainter p(&padded);
        p.drawImage(QPoint(margin, margin), image);
    }
    return ui::blurred(padded, sigma);
}

} // namespace

ScaleFadeEffect::ScaleFadeEffect(double fromScale, double fromBlur, double fromOpacity, double fromOffset,
                                 QObject *parent)
    : QGraphicsEffect(parent), fromScale_(fromScale), fromBlur_(std::max(fromBlur, 0.0)),
      fromOpacity_(std::clamp(fromOpacity, 0.0, 1.0)), fromOffset_(fromOffset)
{}

void ScaleFadeEffect::setProgress(double progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    update();
}

void ScaleFadeEffect::setAnchor(QPointF anchor)
{
    if (anchor == anchor_)
        return;
    anchor_ = anchor;
    update();
}

double ScaleFadeEffect::scale() const
{
    return fromScale_ + (1.0 - fromScale_) * progress_;
}

double ScaleFadeEffect::blurRadius() const
{
    return std::max(0.0, fromBlur_ * (1.0 - progress_));
}

double ScaleFadeEffect::opacity() const
{
    return std::clamp(fromOpacity_ + (1.0 - fromOpacity_) * progress_, 0.0, 1.0);
}

double ScaleFadeEffect::offset() const
{
    return fromOffset_ * (1.0 - progress_);
}

QRectF ScaleFadeEffect::boundingRectFor(const QRectF &rect) const
{
    // Independent of progress, so that the spring only repaints and never re-measures: the
    // blur's spread and the offset at progress 0, and a little more for a spring carrying the
    // scale past 1.
    const double reach = ui::blurReach(fromBlur_) + 2.0;
    const QRectF spread = rect.adjusted(-reach, -reach, reach, reach);
    return spread.united(spread.translated(0, fromOffset_));
}

void ScaleFadeEffect::draw(QPainter *painter)
{
    const double alpha = opacity();
    if (alpha <= 0.0)
        return;
    // Drawn from a pixmap even at rest: QWidget::render() of a widget that is not on screen (a
    // grab, a screenshot) draws such a child at twice its offset with drawSource().
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QTransform world = painter->worldTransform();
    const QPointF anchor = world.map(anchor_);
    const QPointF shift = world.map(QPointF(0, offset())) - world.map(QPointF(0, 0));
    const double s = std::max(scale(), 1e-5);

    painter->save();
    QTransform placing;
    placing.translate(anchor.x() + shift.x(), anchor.y() + shift.y());
    placing.scale(s, s);
    placing.translate(-anchor.x(), -anchor.y());
    painter->setWorldTransform(placing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * alpha);
    if (const double radius = blurRadius(); radius > 0) {
        // Blurred before it is scaled: the radius is divided by the scale, so that it is
        // `radius` points as seen.
        const double ratio = pixmap.devicePixelRatio();
        const double sigma = ui::blurSigma(radius) * worldScale(world) * ratio / s;
        int margin = 0;
        QImage image = blurredWithMargin(pixmap, sigma, margin);
        image.setDevicePixelRatio(ratio);
        painter->drawImage(QPointF(origin) - QPointF(margin / ratio, margin / ratio), image);
    } else {
        painter->drawPixmap(QPointF(origin), pixmap);
    }
    painter->restore();
}

} // namespace ravlo::ui
