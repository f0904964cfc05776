/*
 * Paints a costly layer through the caller's `draw` into an image and repeats that image on later
 * frames. Only the size, the device pixel ratio and the reach decide whether it is painted again,
 * so a different `draw` with the same three values still shows the old image.
 */
#include "CachedLayer.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace ravlo::shell {

void CachedLayer::paint(QPainter &painter, QSizeF size, QPointF at, double reach,
                        const std::function<void(QPainter &)> &draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (image_.isNull() || size != size_ || ratio != ratio_ || reach != reach_) {
        // The margin goes on both sides: 100 × 40 with reach 10 at ratio 1.5 gives 120 × 60
        // points, so 180 × 90 pixels.
        const QSizeF area = size + QSizeF(2 * reach, 2 * reach);
        image_ = QImage(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)),
                        QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that `draw` works in points.
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        {
            QPainter p(&image_);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(reach, reach);
            draw(p);
        }
        size_ = size;
        ratio_ = ratio;
        reach_ = reach;
        ++renders_;
    }
    painter.drawImage(at - QPointF(reach, reach), image_);
}

} // namespace ravlo::shell
