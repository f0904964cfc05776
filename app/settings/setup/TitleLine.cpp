/*
 * Paints one line of text, cut to the widget's current width at each paint. The stored text stays
 * whole, so text(), the accessible name and the preferred width do not depend on the cut.
 */
#include "TitleLine.h"

#include <ui/widgets/controls/OneLine.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::settings {

TitleLine::TitleLine(const QString &text, const QFont &font, ui::ColorPair color, QWidget *parent)
    : QWidget(parent), text_(ui::oneLine(text)), font_(font), color_(color)
{
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TitleLine::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    return {int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
}

QSize TitleLine::minimumSizeHint() const
{
    // A least width of zero lets a layout squeeze the line below its text, which is when the
    // ellipsis appears.
    return {0, sizeHint().height()};
}

void TitleLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_.on(this));
    const QFontMetricsF metrics(font_);
    painter.drawText(QPointF(0, metrics.ascent()), metrics.elidedText(text_, Qt::ElideRight, width()));
}

} // namespace ravlo::settings
