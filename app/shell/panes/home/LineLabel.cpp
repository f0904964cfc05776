/*
 * Draws one line of text, elided at paint time to the current width, while text() keeps the whole
 * line. Size hints and drawing measure with the same font, so they agree.
 */
#include "LineLabel.h"

#include <ui/widgets/controls/OneLine.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::shell {

LineLabel::LineLabel(const QString &text, const QFont &font, ui::ColorPair color, QWidget *parent)
    : QWidget(parent), text_(ui::oneLine(text)), font_(font), color_(color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void LineLabel::setText(const QString &text)
{
    const QString line = ui::oneLine(text);
    if (line == text_)
        return;
    text_ = line;
    setAccessibleName(text_);
    // The hint depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
}

double LineLabel::baseline() const
{
    return QFontMetricsF(font_).ascent();
}

QSize LineLabel::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    // The spare pixel leaves room so that rounding does not elide text at its hinted width.
    return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.height()))};
}

QSize LineLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label, which then elides.
    return {0, sizeHint().height()};
}

void LineLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_.on(this));
    const QFontMetricsF metrics(font_);
    painter.drawText(QPointF(0, metrics.ascent()), metrics.elidedText(text_, Qt::ElideRight, width()));
}

} // namespace ravlo::shell
