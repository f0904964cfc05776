/*
 * Paints a symbol over a filled circle in a widget of fixed size. The circle keeps one colour
 * whatever the tint, which only picks between two symbol colours at paint time.
 */
#include "Glyph.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>

#include <QPainter>

#include <cmath>

namespace ravlo::settings {

Glyph::Glyph(const QString &symbol, ui::ColorPair tint, double size, QWidget *parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), size_(size)
{
    // Rounded up so a fractional size is not cut: 28.5 gives a square of 29, while the circle is
    // still drawn 28.5 wide.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ui::ColorPair Glyph::symbolColor() const
{
    return tint_ == ui::Palette::mint ? ui::Palette::mint : ui::Palette::ink;
}

QSize Glyph::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return {side, side};
}

void Glyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, size_, size_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::well.on(this));
    painter.drawEllipse(circle);
    ui::drawSymbol(painter, circle, symbol_, 0.46 * size_, symbolColor().on(this), QFont::DemiBold);
}

} // namespace ravlo::settings
