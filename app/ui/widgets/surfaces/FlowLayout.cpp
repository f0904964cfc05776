/*
 * Fills lines greedily in list order, going by the items' size hints. sizeForWidth() walks the
 * lines without moving anything and feeds heightForWidth() and sizeHint(); setGeometry() repeats
 * the walk to place the items. Both must break lines by the same rule, or the height asked for
 * would not match the lines laid out.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace ravlo::ui {
FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget *parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items until takeAt() hands one to the caller; deleting a widget's item
    // leaves the widget itself alone.
    qDeleteAll(items_);
}

void FlowLayout::setSpacing(int points)
{
    if (points == spacing_)
        return;
    spacing_ = points;
    invalidate();
}

void FlowLayout::setLineSpacing(int points)
{
    if (points == lineSpacing_)
        return;
    lineSpacing_ = points;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem *item = items_.takeAt(index);
    invalidate();
    return item;
}

QSize FlowLayout::sizeForWidth(int lineWidth) const
{
    int x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize ideal = item->sizeHint();
        // With spacing 8 and lineWidth 100, widths 40, 40 and 30 take x to 48, then 96; 96 + 30
        // passes 100, so the third item wraps and the widest line is 88. The test of x keeps a
        // line's first item from wrapping.
        if (x > 0 && x + ideal.width() > lineWidth) {
            y += lineHeight + lineSpacing_;
            x = 0;
            lineHeight = 0;
        }
        x += ideal.width() + spacing_;
        // x already includes the gap after this item, which is no part of the line's width.
        widest = std::max(widest, x - spacing_);
        lineHeight = std::max(lineHeight, ideal.height());
    }
    return {std::min(lineWidth, widest), y + lineHeight};
}

QSize FlowLayout::withMargins(QSize size) const
{
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return withMargins(sizeForWidth(width - m.left() - m.right())).height();
}

QSize FlowLayout::sizeHint() const
{
    return withMargins(sizeForWidth(kOpenWidth));
}

QSize FlowLayout::minimumSize() const
{
    // Gathers the largest width and the largest height, which may come from different items.
    QSize widest(0, 0);
    for (const QLayoutItem *item : items_) {
        if (!item->isEmpty())
            widest = widest.expandedTo(item->sizeHint());
    }
    return withMargins(widest);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    // QRect's right() is one short of the edge; the items may end exactly at it.
    const int edge = bounds.x() + bounds.width();
    int x = bounds.x(), y = bounds.y(), lineHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize ideal = item->sizeHint();
        if (x > bounds.x() && x + ideal.width() > edge) {
            y += lineHeight + lineSpacing_;
            x = bounds.x();
            lineHeight = 0;
        }
        item->setGeometry(QRect(QPoint(x, y), ideal));
        lineHeight = std::max(lineHeight, ideal.height());
        x += ideal.width() + spacing_;
    }
}

} // namespace ravlo::ui
