/*
 * Wraps, measures and paints a text, with QTextLayout finding the line breaks. heightForWidth()
 * and paintEvent() both take their lines from lines(), so the height asked of a layout agrees with
 * what is drawn. The wrapped lines are not stored; each call works them out again from the current
 * text, font and width.
 */
#include "CardText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ravlo::settings {

CardText::CardText(const QFont &font, ui::ColorPair color, double lineSpacing, int maxLineWidth, QWidget *parent)
    : QWidget(parent), font_(font), color_(color), lineSpacing_(lineSpacing), maxLineWidth_(maxLineWidth)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Layouts consult heightForWidth() only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardText::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    // New text can wrap to another number of lines, so the layout must ask for the size again;
    // update() alone only repaints.
    updateGeometry();
    update();
}

double CardText::lineWidth(double width) const
{
    return maxLineWidth_ > 0 ? std::min(width, double(maxLineWidth_)) : width;
}

QStringList CardText::lines(double width) const
{
    const double wrapAt = lineWidth(width);
    QStringList lines;
    QTextLayout layout(text_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The floor of 1 keeps the line width positive when the widget has no width yet.
        line.setLineWidth(std::max(wrapAt, 1.0));
        // The space left at a wrap point would otherwise count in the centring and push the line
        // sideways.
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int CardText::heightOf(qsizetype lineCount) const
{
    // Empty text still takes the height of one line. Spacing goes only between lines: three lines
    // of height 20 with spacing 4 need 3 * 20 + 2 * 4 = 68.
    const qsizetype count = std::max<qsizetype>(lineCount, 1);
    return int(std::ceil(count * QFontMetricsF(font_).height() + (count - 1) * lineSpacing_));
}

int CardText::heightForWidth(int width) const
{
    return heightOf(lines(width).size());
}

QSize CardText::sizeHint() const
{
    const double natural = QFontMetricsF(font_).horizontalAdvance(text_) + 1;
    return {int(std::ceil(maxLineWidth_ > 0 ? std::min(natural, double(maxLineWidth_)) : natural)),
            heightForWidth(maxLineWidth_ > 0 ? maxLineWidth_ : int(std::ceil(natural)))};
}

QSize CardText::minimumSizeHint() const
{
    return {int(std::ceil(QFontMetricsF(font_).horizontalAdvance(QStringLiteral("W…")))), heightOf(1)};
}

void CardText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_.on(this));
    const QFontMetricsF metrics(font_);
    double y = 0;
    for (const QString &line : lines(width())) {
        const QRectF box(0, y, width(), metrics.height());
        // The box spans the whole widget, so lines wrapped at a narrower maximum are still centred
        // in it.
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.height() + lineSpacing_;
    }
}

} // namespace ravlo::settings
