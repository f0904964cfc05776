/*
 * Draws one line of text, shortened to fit. The constructor and setText() pass the text through
 * oneLine() before keeping it, and the size hints and painting measure that kept text with the
 * same font, so the space asked for matches what is drawn.
 */
#include "TextLine.h"

#include <ui/widgets/controls/OneLine.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {

TextLine::TextLine(const QString &text, const QFont &font, ColorPair color, QWidget *parent)
    : QWidget(parent), text_(oneLine(text)), font_(font), color_(color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void TextLine::setText(const QString &text)
{
    const QString line = oneLine(text);
    if (line == text_)
        return;
    text_ = line;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

double TextLine::baseline() const
{
    return QFontMetricsF(font_).ascent();
}

QSize TextLine::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    // Rounded up with one more to spare, so an advance of 41.2 asks for 43 and elidedText() leaves
    // the text whole at this width.
    return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.height()))};
}

QSize TextLine::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void TextLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_.on(this));
    const QFontMetricsF metrics(font_);
    painter.drawText(QPointF(0, metrics.ascent()), metrics.elidedText(text_, Qt::ElideRight, width()));
}

} // namespace ravlo::ui
