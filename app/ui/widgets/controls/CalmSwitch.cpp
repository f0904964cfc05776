#include "CalmSwitch.h"

#include <QImage>
#include <QPainter>

namespace ravlo::ui {

CalmSwitch::CalmSwitch(QWidget *parent) : Switch(parent)
{}

void CalmSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isEnabled()) {
        paintSwitch(painter);
        return;
    }
    // The dimming applies to the switch as a whole (drawn first, then faded), so the track does not
    // show through the thumb.
    const qreal scale = devicePixelRatioF();
    QImage layer(size() * scale, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        paintSwitch(layerPainter);
    }
    painter.setOpacity(0.4);
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace ravlo::ui
