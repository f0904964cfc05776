#include "RowDivider.h"

#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::settings {

RowDivider::RowDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(18, 0, std::max(0, width() - 18), 0.5), ui::Palette::hairline.on(this));
}

} // namespace ravlo::settings
