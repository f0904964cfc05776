/*
 * Draws a percentage and a fixed label as two runs of text in different fonts on one baseline.
 * setPercent builds the number text that the accessible name, sizeHint and paintEvent share.
 * sizeHint measures with the same fonts and spacing that paintEvent draws with, so a change to one
 * must be made in the other or the text is clipped.
 */
#include "PercentHeadline.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::shell {
namespace {

const QString &label()
{
    static const QString text = QStringLiteral("fewer mistakes");
    return text;
}

} // namespace

PercentHeadline::PercentHeadline(std::int64_t percent, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setPercent(percent);
}

void PercentHeadline::setPercent(std::int64_t percent)
{
    number_ = QString::number(percent) + QLatin1Char('%');
    setAccessibleName(number_ + QLatin1Char(' ') + label());
    // The width follows the number of digits, so the layout has to ask for sizeHint again;
    // update() alone would repaint at the old size.
    updateGeometry();
    update();
}

QFont PercentHeadline::numberFont()
{
    return ui::uiFont(40, QFont::DemiBold, true, -1);
}

QSize PercentHeadline::sizeHint() const
{
    const QFontMetricsF number(numberFont());
    const QFontMetricsF text(ui::Typo::headline.font());
    const double width = number.horizontalAdvance(number_) + kSpacing + text.horizontalAdvance(label());
    // Ascent and descent are maximised separately because the runs share a baseline, not a top
    // edge.
    const double ascent = std::max(number.ascent(), text.ascent());
    const double descent = std::max(number.descent(), text.descent());
    return QSize(int(std::ceil(width)), int(std::ceil(ascent + descent)));
}

void PercentHeadline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF number(numberFont());
    const QFontMetricsF text(ui::Typo::headline.font());
    const double baseline = std::max(number.ascent(), text.ascent());
    painter.setPen(ui::Palette::ink.on(this));
    painter.setFont(numberFont());
    painter.drawText(QPointF(0, baseline), number_);
    painter.setFont(ui::Typo::headline.font());
    painter.drawText(QPointF(number.horizontalAdvance(number_) + kSpacing, baseline), label());
}

} // namespace ravlo::shell
