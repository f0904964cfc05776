/*
 * Sizes a button to its bare label and shortens the text when the frame is narrower. Measuring and
 * eliding share labelFont(), so a label at its hinted width fits.
 */
#include "LabelButton.h"

#include <ui/tokens/Typo.h>

#include <QFontMetricsF>

#include <cmath>

namespace ravlo::ui {

LabelButton::LabelButton(const QString &text, QWidget *parent) : StyledButton(parent)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont LabelButton::labelFont() const
{
    return uiFont(13, QFont::DemiBold);
}

QSize LabelButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + m.left() + m.right(),
                 int(std::ceil(metrics.height())) + m.top() + m.bottom());
}

QSize LabelButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    const QMargins m = contentsMargins();
    // A layout may squeeze the label to one pixel plus the margins; an empty label's hint is
    // narrower still and is kept.
    return QSize(std::min(hint.width(), m.left() + m.right() + 1), hint.height());
}

QString LabelButton::fittedText() const
{
    return QFontMetricsF(labelFont()).elidedText(text(), Qt::ElideRight, frame().width());
}

} // namespace ravlo::ui
