/*
 * Draws a bare label whose colour follows the hover number, while the press is read straight from
 * the button's flag.
 */
#include "TextButton.h"

#include "ButtonColors.h"

#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::ui {

TextButton::TextButton(const QString &text, ColorPair color, QWidget *parent) : LabelButton(text, parent), color_(color)
{
    setPressAnimated(false);
    setHoverNeedsEnabled(true);
}

void TextButton::setColor(ColorPair color)
{
    color_ = color;
    update();
}

void TextButton::paintContent(QPainter &painter)
{
    const QColor color = color_.on(this);
    const QColor resting = isEnabled() ? color : withOpacity(color, 0.4);
    // Set on the painter, so it multiplies whatever opacity the pen's colour already has.
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    painter.setFont(labelFont());
    // On disabling, the hover amount runs back to 0, so the label eases into its faded colour.
    painter.setPen(mixColors(resting, Palette::ink.on(this), hoverAmount()));
    painter.drawText(frame(), Qt::AlignCenter | Qt::TextSingleLine, fittedText());
}

} // namespace ravlo::ui
