/*
 * Draws a button whose symbol and words switch between an open and a closed state. setAdding() is
 * the one place that changes the state, and the symbol, the words, the size hint and the painting
 * follow from it. The button does not flip itself on a click. Its size hint and its painting share
 * one label width, so the two must stay in step.
 */
#include "AddToggle.h"

#include <ui/tokens/Symbols.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {
namespace {

// TonalButton's room beside its label.
constexpr double kInset = 14;

} // namespace

AddToggle::AddToggle(QWidget *parent) : ui::TonalButton(QStringLiteral("Add a word"), false, parent)
{}

void AddToggle::setAdding(bool adding)
{
    if (adding == adding_)
        return;
    adding_ = adding;
    setText(adding_ ? QStringLiteral("Close") : QStringLiteral("Add a word"));
    // "Close" and "Add a word" differ in width, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QString AddToggle::symbol() const
{
    return adding_ ? QStringLiteral("xmark") : QStringLiteral("plus");
}

double AddToggle::labelWidth() const
{
    return kSymbolSize + kSymbolSpacing + QFontMetricsF(labelFont()).horizontalAdvance(text());
}

QSize AddToggle::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Words 60 wide make a label of 12 + 6 + 60 = 78 and a hint of 106 before margins. Rounding up
    // keeps a fraction of a pixel from being lost.
    return {int(std::ceil(labelWidth() + 2 * kInset)) + m.left() + m.right(),
            int(std::ceil(pillHeight())) + m.top() + m.bottom()};
}

void AddToggle::paintContent(QPainter &painter)
{
    paintBackground(painter, shape());
    const QRectF box = frame();
    const double x = box.center().x() - labelWidth() / 2;
    const QColor color = labelColor();
    ui::drawSymbol(painter, QRectF(x, box.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize), symbol(),
                   kSymbolSize, color, QFont::DemiBold);
    const double textX = x + kSymbolSize + kSymbolSpacing;
    painter.setFont(labelFont());
    painter.setPen(color);
    // In a frame 80 wide the same 78 label starts at 1 and its words at 19, leaving 80 − 14 − 19 =
    // 47 before they are elided. The room is held at 0 or more for very narrow frames.
    const QString label =
        QFontMetricsF(labelFont()).elidedText(text(), Qt::ElideRight, std::max(box.right() - kInset - textX, 0.0));
    painter.drawText(QRectF(textX, box.top(), box.right() - textX, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label);
}

} // namespace ravlo::shell
