/*
 * Lays out and draws a label on a capsule from three measures that a subclass passes to
 * setLabelMetrics(). The size hint, the frame and the elided label all derive from those measures,
 * and shape() serves both the painting and the hit test. Painting runs from the subclass's
 * background to the label, so the text lies on top.
 */
#include "PillButton.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {

PillButton::PillButton(const QString &text, QWidget *parent) : StyledButton(parent)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillButton::setLabelMetrics(double fontSize, double inset, double pillHeight)
{
    fontSize_ = fontSize;
    inset_ = inset;
    pillHeight_ = std::max(pillHeight, 0.0);
    updateGeometry();
    update();
}

QFont PillButton::labelFont() const
{
    return uiFont(fontSize_, QFont::DemiBold);
}

QSize PillButton::sizeHint() const
{
    const double label = QFontMetricsF(labelFont()).horizontalAdvance(text());
    const QMargins m = contentsMargins();
    // A label 60 wide with an inset of 16 and a height of 32 asks for 92 by 32, plus the margins.
    return QSize(int(std::ceil(label + 2 * inset_)) + m.left() + m.right(),
                 int(std::ceil(pillHeight_)) + m.top() + m.bottom());
}

QSize PillButton::minimumSizeHint() const
{
    // Narrower than its label, the pill elides the label; never narrower than its round ends.
    const QMargins m = contentsMargins();
    // Used as the width too, so at its narrowest the capsule is a circle.
    const int h = int(std::ceil(pillHeight_));
    return QSize(h + m.left() + m.right(), h + m.top() + m.bottom());
}

QRectF PillButton::frame() const
{
    const QRectF contents(contentsRect());
    // Contents lower than the pill flatten it instead of letting it spill into the margins.
    const double h = std::min(pillHeight_, contents.height());
    return QRectF(contents.left(), contents.center().y() - h / 2, contents.width(), h);
}

QPainterPath PillButton::shape() const
{
    return capsule(frame());
}

void PillButton::paintContent(QPainter &painter)
{
    paintBackground(painter, shape());
    const QRectF box = frame().adjusted(inset_, 0, -inset_, 0);
    const QFont font = labelFont();
    // At the minimum width the insets can exceed the capsule: 34 wide with insets of 18 leaves -2,
    // which is taken as 0.
    const QString label = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, std::max(box.width(), 0.0));
    painter.setFont(font);
    painter.setPen(labelColor());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
}

} // namespace ravlo::ui
