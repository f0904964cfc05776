/*
 * Draws a symbol in a square that is centred in the widget and, as the pointer arrives, fades a
 * disc in behind it. The base supplies the hover amount, which drives both the disc's opacity and
 * the symbol's colour, so the two change together. The square from frame() also defines the circle
 * that takes clicks.
 */
#include "IconButton.h"

#include "ButtonColors.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/PlainText.h>
#include <ui/tokens/Symbols.h>

#include <QPainter>

#include <cmath>

namespace ravlo::ui {

IconButton::IconButton(const QString &symbol, const QString &help, ColorPair tint, double size, QWidget *parent)
    : StyledButton(parent), symbol_(symbol), tint_(tint)
{
    setPressLook(kPressScale);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setHelp(help);
    setButtonSize(size);
}

void IconButton::setSymbol(const QString &symbol)
{
    symbol_ = symbol;
    update();
}

void IconButton::setHelp(const QString &help)
{
    help_ = help;
    setToolTip(plainToolTip(help));
    setAccessibleName(help);
}

void IconButton::setTint(ColorPair tint)
{
    tint_ = tint;
    update();
}

void IconButton::setButtonSize(double size)
{
    // A negative size counts as 0, so the hint and the frame never turn negative.
    size_ = std::max(size, 0.0);
    updateGeometry();
    update();
}

QSize IconButton::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Rounded up so a fractional size still fits: 27.5 asks for 28 pixels, and frame() centres the
    // 27.5 square in them.
    const int side = int(std::ceil(size_));
    return QSize(side + m.left() + m.right(), side + m.top() + m.bottom());
}

QRectF IconButton::frame() const
{
    const QRectF contents(contentsRect());
    // In a widget smaller than the hint the square shrinks to the shorter side, so the circle
    // stays round.
    const double side = std::min({size_, contents.width(), contents.height()});
    QRectF square(0, 0, side, side);
    square.moveCenter(contents.center());
    return square;
}

QPainterPath IconButton::shape() const
{
    return circle(frame());
}

void IconButton::paintContent(QPainter &painter)
{
    // Kept in range because it serves as an opacity and as a mixing share.
    const double hover = std::clamp(hoverAmount(), 0.0, 1.0);
    const QRectF square = frame();
    if (hover > 0)
        painter.fillPath(shape(), withOpacity(Palette::well.on(this), hover));
    drawSymbol(painter, square, symbol_, symbolSize(), mixColors(tint_.on(this), Palette::ink.on(this), hover),
               QFont::DemiBold);
}

} // namespace ravlo::ui
