/*
 * Sizes and paints a one-line label on a capsule. The natural width follows the text while the
 * height is constant, and a change of text renames the widget, asks for a new layout and repaints.
 */
#include "Tag.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

constexpr double kInset = 8;
constexpr int kHeight = 20;

} // namespace

Tag::Tag(const QString &text, ColorPair tint, ColorPair wash, QWidget *parent)
    : QWidget(parent), text_(text), tint_(tint), wash_(wash)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void Tag::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QFont Tag::textFont()
{
    return uiFont(11, QFont::DemiBold);
}

QSize Tag::sizeHint() const
{
    // A text 31.3 wide needs 31.3 + 16 = 47.3, rounded up to 48.
    return QSize(int(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(text_) + 2 * kInset)), kHeight);
}

QSize Tag::minimumSizeHint() const
{
    // As wide as it is high, which leaves 20 − 16 = 4 for the shortened text.
    return QSize(kHeight, kHeight);
}

void Tag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a widget 30 high the capsule starts at y = 5 and keeps its 20.
    const QRectF box(0, (height() - kHeight) / 2.0, width(), kHeight);
    painter.fillPath(capsule(box), wash_.on(this));
    const QFont face = textFont();
    const QFontMetricsF metrics(face);
    const QRectF line = box.adjusted(kInset, 0, -kInset, 0);
    // The line (ascent over descent) centred on the capsule.
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2.0;
    painter.setFont(face);
    painter.setPen(tint_.on(this));
    painter.drawText(QPointF(line.left(), baseline), metrics.elidedText(text_, Qt::ElideRight, line.width()));
}

} // namespace ravlo::ui
