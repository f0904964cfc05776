/*
 * Measures and paints the two texts of a word on one line. A change of words goes through
 * changed(), which renews the accessible name, the geometry and the picture; a change of dimming
 * alone just repaints, since it moves no text.
 */
#include "Substitution.h"

#include <ui/paint/ColorMix.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {

Substitution::Substitution(const QString &heard, const QString &meant, QWidget *parent)
    : QWidget(parent), heard_(heard), meant_(meant)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The pointer's events go to the row beneath, which owns the hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    changed();
}

void Substitution::setWords(const QString &heard, const QString &meant)
{
    if (heard == heard_ && meant == meant_)
        return;
    heard_ = heard;
    meant_ = meant;
    changed();
}

QString Substitution::forHeard() const
{
    return QStringLiteral("for \u201C") + heard_ + QStringLiteral("\u201D");
}

void Substitution::setDimAmount(double amount)
{
    // The amount may come from a running motion, so values outside 0 to 1 are cut off before they
    // reach the colour mix.
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount == dim_)
        return;
    dim_ = amount;
    update();
}

QFont Substitution::meantFont()
{
    return ui::uiFont(15, QFont::DemiBold);
}

QFont Substitution::heardFont()
{
    return ui::uiFont(13);
}

// The larger of the two ascents, so that neither font is cut off at the top.
double Substitution::baseline() const
{
    return std::max(QFontMetricsF(meantFont()).ascent(), QFontMetricsF(heardFont()).ascent());
}

void Substitution::changed()
{
    setAccessibleName(meant_ + QLatin1Char(' ') + forHeard());
    updateGeometry();
    update();
}

QSize Substitution::sizeHint() const
{
    const QFontMetricsF meant(meantFont());
    const QFontMetricsF heard(heardFont());
    // Must add up the same widths and spacing as paintEvent(). Rounding up matters: a fraction of
    // a pixel too little would shorten a text at its natural size.
    const double width = meant.horizontalAdvance(meant_) + kSpacing + heard.horizontalAdvance(forHeard());
    const double height = baseline() + std::max(meant.descent(), heard.descent());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize Substitution::minimumSizeHint() const
{
    // No minimum width, so a narrow row can squeeze the line and leave the shortening to
    // paintEvent().
    return {0, sizeHint().height()};
}

void Substitution::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double available = width();
    const QFont meantFace = meantFont();
    const QFont heardFace = heardFont();
    const QFontMetricsF meant(meantFace);
    const QFontMetricsF heard(heardFace);
    const double y = baseline();

    const double meantWidth = meant.horizontalAdvance(meant_);
    painter.setFont(meantFace);
    painter.setPen(ui::mixColors(ui::Palette::ink.on(this), ui::Palette::ink3.on(this), dim_));
    // With 100 available and a first text 95 wide, 95 + 8 leaves no room for the second, which is
    // dropped, while the first still fits whole. With 200 available and a first text of 60, the
    // second starts at 68 and may take 132.
    if (meantWidth + kSpacing >= available) {
        painter.drawText(QPointF(0, y), meant.elidedText(meant_, Qt::ElideRight, available));
        return;
    }
    painter.drawText(QPointF(0, y), meant_);
    const double x = meantWidth + kSpacing;
    painter.setFont(heardFace);
    painter.setPen(ui::Palette::ink3.on(this));
    painter.drawText(QPointF(x, y), heard.elidedText(forHeard(), Qt::ElideRight, available - x));
}

} // namespace ravlo::shell
