/*
 * Measures and paints a paragraph with one QTextLayout routine, layOut(), so that the height
 * reported for a width is the height the painted lines take. Nothing is cached: each size query
 * and each paint lays the text out afresh.
 */
#include "StrongSpanText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace ravlo::shell {

StrongSpanText::StrongSpanText(const QString &before, const QString &strong, const QString &after, ui::FontToken font,
                               QFont::Weight strongWeight, ui::ColorPair color, QWidget *parent)
    : QWidget(parent), before_(before), strong_(strong), after_(after), font_(font), strongWeight_(strongWeight),
      color_(color)
{
    setAccessibleName(text());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double StrongSpanText::layOut(QTextLayout &layout, double width) const
{
    const QFont font = font_.font();
    layout.setText(text());
    layout.setFont(font);
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QTextCharFormat strongFormat;
    strongFormat.setFontWeight(strongWeight_);
    // The range counts from the start of the joined text: with "Dictation works as usual. " before
    // "Hold right Ctrl" it starts at 26 and is 15 long.
    layout.setFormats({{int(before_.size()), int(strong_.size()), strongFormat}});

    // Unbounded: wider than any screen, well inside the layout's fixed-point range.
    const double lineWidth = width > 0 ? width : 1e5;
    const double lineHeight = QFontMetricsF(font).height();
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        // A line taller than the font's own height, as a fallback font can make it, pushes the
        // next one further down.
        y += std::max(lineHeight, line.height());
    }
    layout.endLayout();
    return std::max(y, lineHeight);
}

int StrongSpanText::heightForWidth(int width) const
{
    QTextLayout layout;
    // layOut() takes 0 as unbounded, which would report the unwrapped height, so the width is at
    // least 1.
    return int(std::ceil(layOut(layout, std::max(width, 1))));
}

QSize StrongSpanText::sizeHint() const
{
    // Unbounded width: the hint is the paragraph's size before wrapping.
    QTextLayout layout;
    const double height = layOut(layout, 0);
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return {int(std::ceil(widest)), int(std::ceil(height))};
}

QSize StrongSpanText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font_.font());
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("W")))), int(std::ceil(metrics.height()))};
}

void StrongSpanText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_.on(this));
    QTextLayout layout;
    layOut(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace ravlo::shell
