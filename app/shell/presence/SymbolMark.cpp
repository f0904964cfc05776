/*
 * Paints one symbol into a square whose size a layout keeps fixed, since the hint is also the
 * minimum.
 */
#include "SymbolMark.h"

#include <ui/tokens/Symbols.h>

#include <QPainter>

#include <cmath>

namespace ravlo::shell {

SymbolMark::SymbolMark(const QString &symbol, double size, QFont::Weight weight, ui::ColorPair color, QWidget *parent)
    : QWidget(parent), symbol_(symbol), size_(size), weight_(weight), color_(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolMark::sizeHint() const
{
    // Rounds up so that a fractional size still fits: 22.5 gives a side of 23, while drawing keeps
    // 22.5.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void SymbolMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ui::drawSymbol(painter, QRectF(rect()), symbol_, size_, color_.on(this), weight_);
}

} // namespace ravlo::shell
