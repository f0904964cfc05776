/*
 * Draws a label and its underline as two separate steps that share one elided text, so the line is
 * as long as the words actually shown.
 */
#include "LinkButton.h"

#include "ButtonColors.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ravlo::ui {

LinkButton::LinkButton(const QString &text, ColorPair tint, QWidget *parent) : LabelButton(text, parent), tint_(tint)
{
    setPressAnimated(false);
}

void LinkButton::setTint(ColorPair tint)
{
    tint_ = tint;
    update();
}

void LinkButton::paintContent(QPainter &painter)
{
    const QRectF box = frame();
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString label = fittedText();
    const QColor tint = tint_.on(this);

    // The underline is drawn apart from the text, since the two take different opacities.
    const double baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    // A font's line width can be below 1, which would make the underline too faint.
    const double thickness = std::max(metrics.lineWidth(), 1.0);
    const double width = metrics.horizontalAdvance(label);
    // Centres the line just as Qt::AlignCenter centres the text below.
    const double left = box.left() + (box.width() - width) / 2;
    // underlinePos() counts down from the baseline to the line's middle: with a baseline at 12, a
    // position of 2 and a thickness of 1, the line runs from 13.5 to 14.5.
    painter.fillRect(QRectF(left, baseline + metrics.underlinePos() - thickness / 2, width, thickness),
                     withOpacity(tint, 0.5));

    painter.setFont(font);
    painter.setPen(isDown() ? withOpacity(tint, 0.6) : tint);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
}

} // namespace ravlo::ui
