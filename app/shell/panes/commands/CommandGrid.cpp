/*
 * Creates a card per phrase and places them row by row in a fixed number of columns. All geometry
 * comes from surfaceAt(), which resizeEvent() uses to place the cards and heightForWidth() to find
 * the bottom of the last one, so the reported height and the actual layout agree.
 */
#include "CommandGrid.h"

#include "CommandCard.h"

#include <ui/widgets/cards/Card.h>

#include <algorithm>

namespace ravlo::shell {

// Each column at least 10 wide.
constexpr int kMinimumColumn = 10;

CommandGrid::CommandGrid(const std::vector<CommandsView::Phrase> &phrases, QWidget *parent) : QWidget(parent)
{
    for (const CommandsView::Phrase &phrase : phrases)
        cards_ << new CommandCard(phrase, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int CommandGrid::columnWidth(int width) const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int inner = width - shadow.left() - shadow.right() - kSpacing * (kColumns - 1);
    // With 329 left between the shadows, 329 - 14 = 315 gives columns of 157; the odd pixel stays
    // free at the right.
    return std::max(kMinimumColumn, inner / kColumns);
}

int CommandGrid::rowHeight(int row, int column) const
{
    int height = 0;
    // The upper bound stops at the last card, so an incomplete last row is measured safely.
    for (int i = row * kColumns; i < std::min<int>(cards_.size(), (row + 1) * kColumns); ++i)
        height = std::max(height, cards_[i]->surfaceHeightForWidth(column));
    return height;
}

QRect CommandGrid::surfaceAt(int index, int width) const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int column = columnWidth(width);
    const int row = index / kColumns;
    int top = shadow.top();
    // Rows can differ in height, so the top is summed: card 3 is in row 1, column 1, below row 0
    // and one gap.
    for (int r = 0; r < row; ++r)
        top += rowHeight(r, column) + kSpacing;
    const int left = shadow.left() + (index % kColumns) * (column + kSpacing);
    return QRect(left, top, column, rowHeight(row, column));
}

int CommandGrid::heightForWidth(int width) const
{
    const QMargins shadow = ui::Card::shadowMargins();
    if (cards_.isEmpty())
        return shadow.top() + shadow.bottom();
    // QRect::bottom() is top + height - 1, so 1 is added to get the edge.
    return surfaceAt(int(cards_.size()) - 1, width).bottom() + 1 + shadow.bottom();
}

QSize CommandGrid::sizeHint() const
{
    constexpr int kWidth = 720;
    return {kWidth, heightForWidth(kWidth)};
}

QSize CommandGrid::minimumSizeHint() const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int width = shadow.left() + shadow.right() + kColumns * kMinimumColumn + kSpacing * (kColumns - 1);
    return {width, heightForWidth(width)};
}

void CommandGrid::resizeEvent(QResizeEvent *)
{
    const QMargins shadow = ui::Card::shadowMargins();
    // The card widget is larger than its surface by the shadow, so neighbouring widgets may
    // overlap while their surfaces keep the gap.
    for (int i = 0; i < cards_.size(); ++i)
        cards_[i]->setGeometry(surfaceAt(i, width()).marginsAdded(shadow));
}

} // namespace ravlo::shell
