#include "InsetDivider.h"

#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::shell {

InsetDivider::InsetDivider(double inset, double opacity, QWidget *parent)
    : QWidget(parent), inset_(inset), opacity_(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InsetDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = ui::Palette::hairline.on(this);
    color.setAlphaF(color.alphaF() * float(opacity_));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF line(rightToLeft ? 0 : inset_, 0, width() - inset_, height());
    painter.fillRect(line, color);
}

} // namespace ravlo::shell
