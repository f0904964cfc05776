/*
 * Stacks a header and two titled sections, the phrase grid and a card of example rows, without a
 * Qt layout of its own. The constructor creates the widgets and lists them in items_ from top to
 * bottom; arrange() then walks that list both to measure, for heightForWidth(), and to place, for
 * resizeEvent(), so the two results cannot drift apart. The phrase and example tables supply the
 * contents, in table order.
 */
#include "CommandsView.h"

#include "CommandCard.h"
#include "CommandGrid.h"
#include "ExampleRow.h"

#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/surfaces/Appear.h>
#include <ui/widgets/surfaces/InsetDivider.h>

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ravlo::shell {
namespace {

// Widgets whose height does not depend on their width answer with their size hint instead.
int heightOf(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

const std::vector<CommandsView::Phrase> &CommandsView::phrases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order of the cards.
    static const std::vector<Phrase> table{
        {QStringLiteral("RV -1"), QStringLiteral("Takes back the last line")},
        {QStringLiteral("RV -2"), QStringLiteral("Takes back the last two lines")},
        {QStringLiteral("RV -3"), QStringLiteral("Takes back the last three lines")},
        {QStringLiteral("RV clear"), QStringLiteral("Takes back everything just dictated")},
    };
    return table;
}

const std::vector<CommandsView::Example> &CommandsView::examples()
{
    static const std::vector<Example> table{
        {QStringLiteral("my number is nine one seven five five five one two three four"),
         QStringLiteral("My number is (917) 555-1234.")},
        {QStringLiteral("i live at 1902 palisade avenue"), QStringLiteral("I live at 1902 Palisade Avenue.")},
        {QStringLiteral("hello comma how are you question mark"), QStringLiteral("Hello, how are you?")},
        {QStringLiteral("i think i should go new line see you tomorrow"),
         QStringLiteral("I think I should go\nSee you tomorrow.")},
    };
    return table;
}

CommandsView::CommandsView(QWidget *parent) : QWidget(parent)
{
    auto *header = new ui::PaneHeader(
        QStringLiteral("Commands"),
        QStringLiteral("Say \u201CRV\u201D, then the instruction. Everything else is just writing."), nullptr, this);
    auto *takeBack =
        new ui::GroupTitle(QStringLiteral("Take it back"),
                           QStringLiteral("\u201CRV minus one\u201D is the same as \u201CRV -1\u201D"), this);
    grid_ = new CommandGrid(phrases(), this);
    auto *tidied = new ui::GroupTitle(QStringLiteral("Tidied as you speak"), std::nullopt, this);
    QWidget *examplesCard = buildExamples();

    // Each entry holds the widget, whether its geometry includes shadow margins, the space above
    // it and its inset from the left. The grid counts as a card because it spans the shadow
    // margins itself. The order matters, as arrange() places each item below the one before.
    items_ = {{header, false, 0, 0},
              {takeBack, false, kSectionSpacing, kTitleInset},
              {grid_, true, kTitleSpacing, 0},
              {tidied, false, kSectionSpacing, kTitleInset},
              {examplesCard, true, kTitleSpacing, 0}};
    // A title and the block under it share a number, so a section is treated as one step.
    ui::appear(header, 0);
    ui::appear(takeBack, 1);
    ui::appear(grid_, 1);
    ui::appear(tidied, 2);
    ui::appear(examplesCard, 2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QWidget *CommandsView::buildExamples()
{
    auto *card = new ui::Card(16, this);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const std::vector<Example> &table = examples();
    for (std::size_t k = 0; k < table.size(); ++k) {
        // Dividers go only between rows: four examples get three, with none above the first.
        if (k >= 1)
            // Under the texts, from 18 in to the trailing edge.
            rows->addWidget(new ui::InsetDivider(18, 1, 0.5, card));
        rows->addWidget(new ExampleRow(table[k].said, table[k].got, card));
    }
    return card;
}

QList<CommandCard *> CommandsView::cards() const
{
    return grid_->cards();
}

// Spacing is measured between visible surfaces, not between widget edges, so a card's widget
// reaches over the gap above it by its shadow. With `place` false nothing is moved and only the
// height is worked out.
int CommandsView::arrange(int width, bool place) const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int contentWidth = std::max(0, width - shadow.left() - shadow.right());
    int y = 0;      // the bottom of the item before (of its surface, for a card)
    int bottom = 0; // the lowest pixel drawn so far (a card's shadow included)
    for (const Item &item : items_) {
        y += item.spacing;
        if (item.card) {
            const int height = heightOf(item.widget, width);
            // Say the shadow is 10 above and 20 below, and y is 62: a widget 130 high starts at
            // 52, its surface at 62. The surface ends at 52 + 130 - 20 = 162, where the next
            // spacing begins, while the shadow reaches down to 182. The lower limit of 0 keeps a
            // card near the top from starting outside this widget.
            const int top = std::max(0, y - shadow.top());
            if (place)
                item.widget->setGeometry(0, top, width, height);
            y = top + height - shadow.bottom();
            bottom = top + height;
        } else {
            // Plain items have no shadow of their own, so they are moved in by the margin to line
            // up with the card surfaces.
            const int textWidth = std::max(0, contentWidth - item.inset);
            const int height = heightOf(item.widget, textWidth);
            if (place)
                item.widget->setGeometry(shadow.left() + item.inset, y, textWidth, height);
            y += height;
            bottom = y;
        }
    }
    // The last item is a card, so this is larger than y by its lower shadow, which would otherwise
    // be cut off.
    return bottom;
}

int CommandsView::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize CommandsView::sizeHint() const
{
    constexpr int kWidth = 736;
    return {kWidth, heightForWidth(kWidth)};
}

void CommandsView::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

} // namespace ravlo::shell
