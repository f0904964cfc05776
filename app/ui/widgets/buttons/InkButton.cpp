/*
 * Fills a pill with one palette colour and writes on it in another, both looked up for this widget
 * at each paint, so no colour is stored that could go stale.
 */
#include "InkButton.h"

#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::ui {

InkButton::InkButton(const QString &text, bool large, QWidget *parent) : PillButton(text, parent)
{
    setPressLook(kCapsulePress);
    setLarge(large);
}

void InkButton::setLarge(bool large)
{
    large_ = large;
    setLabelMetrics(large ? 15 : 13, large ? 26 : 16, large ? 46 : 32);
}

void InkButton::paintBackground(QPainter &painter, const QPainterPath &capsule)
{
    painter.fillPath(capsule, Palette::ink.on(this));
}

QColor InkButton::labelColor() const
{
    return Palette::inverse.on(this);
}

} // namespace ravlo::ui
