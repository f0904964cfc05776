/*
 * Paints a number centred on a capsule whose width follows its digits. A new count can change the
 * size hint, so setCount() asks the layout for room as well as a repaint. Measuring and painting
 * share font(), which keeps the measured width right for the drawn text.
 */
#include "CountBadge.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::settings {

CountBadge::CountBadge(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountBadge::setCount(int count)
{
    if (count == count_)
        return;
    count_ = count;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QFont CountBadge::font()
{
    return ui::uiFont(11, QFont::Bold, true);
}

QSize CountBadge::sizeHint() const
{
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // The height is also the least width: text 7.2 wide gives 8 + 12 = 20, while text 5 wide gives
    // 17, raised to 18.
    return {std::max(kHeight, int(std::ceil(textWidth)) + 2 * kPadding), kHeight};
}

void CountBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF capsule(QRectF(rect()).adjusted(0, (height() - kHeight) / 2.0, 0, -(height() - kHeight) / 2.0));
    painter.fillPath(ui::capsule(capsule), ui::Palette::ember.on(this));
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, text());
}

} // namespace ravlo::settings
