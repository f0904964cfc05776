/*
 * Draws a line of text followed by a small chevron, in a widget fixed to the size of the two. The
 * size hint and the painting share chevronLeft() and baseline(), so measuring and drawing stay in
 * step. Mouse events pass through to what lies beneath.
 */
#include "MenuLabel.h"

#include "OneLine.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

constexpr char16_t kChevron[] = u"chevron.up.chevron.down";
constexpr double kChevronSize = 10;
const QString kGap = QStringLiteral("  ");

QFont lineFont()
{
    return uiFont(13, QFont::DemiBold);
}

} // namespace

MenuLabel::MenuLabel(const QString &text, QWidget *parent) : QWidget(parent), text_(text)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

void MenuLabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    // No layout may be there to act on updateGeometry(), so the label also resizes itself.
    resize(sizeHint());
    update();
}

double MenuLabel::chevronLeft() const
{
    const QFontMetricsF metrics(lineFont());
    // Measures the same oneLine() text that paintEvent() draws. Text 50 wide with a gap of 8 puts
    // the chevron at 58 and makes the hint 68 wide.
    return metrics.horizontalAdvance(oneLine(text_)) + metrics.horizontalAdvance(kGap);
}

QSize MenuLabel::sizeHint() const
{
    const QFontMetricsF metrics(lineFont());
    return {int(std::ceil(chevronLeft() + kChevronSize)), int(std::ceil(metrics.height()))};
}

double MenuLabel::baseline() const
{
    const QFontMetricsF metrics(lineFont());
    // Centres the line in the current height, which may differ from the hint, then goes down by
    // the ascent.
    return (height() - metrics.height()) / 2.0 + metrics.ascent();
}

QRectF MenuLabel::chevronBox() const
{
    // A symbol's em square stands on the baseline.
    return {chevronLeft(), baseline() - kChevronSize, kChevronSize, kChevronSize};
}

void MenuLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(lineFont());
    painter.setPen(Palette::ink.on(this));
    painter.drawText(QPointF(0, baseline()), oneLine(text_));
    drawSymbol(painter, chevronBox(), kChevron, kChevronSize, Palette::ink3.on(this), QFont::DemiBold);
}

} // namespace ravlo::ui
