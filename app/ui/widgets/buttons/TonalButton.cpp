/*
 * Fixes a pill button's metrics and press look once in the constructor, then chooses fill and
 * label colours afresh at each paint from the hover amount and the destructive flag.
 */
#include "TonalButton.h"

#include "ButtonColors.h"

#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::ui {

TonalButton::TonalButton(const QString &text, bool destructive, QWidget *parent)
    : PillButton(text, parent), destructive_(destructive)
{
    setPressLook(kCapsulePress);
    setLabelMetrics(13, 14, 30);
}

void TonalButton::setDestructive(bool destructive)
{
    destructive_ = destructive;
    update();
}

void TonalButton::paintBackground(QPainter &painter, const QPainterPath &capsule)
{
    // Hover amount 0 leaves the fill at well.
    painter.fillPath(capsule, mixColors(Palette::well.on(this), Palette::hairline.on(this), hoverAmount()));
}

QColor TonalButton::labelColor() const
{
    return (destructive_ ? Palette::danger : Palette::ink).on(this);
}

} // namespace ravlo::ui
