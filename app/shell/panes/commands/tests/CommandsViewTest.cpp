/*
 * Checks the commands pane through its public surface: the two constant tables, the glyph and
 * quoting rules of a card, the grid's geometry, the hover animation and the labels of the
 * examples. Tests of the tables and of the static helpers build no widget and use plain TEST; the
 * others build a fresh CommandsView on the UiTest fixture, whose advance() and settle() bring
 * animations and layout to the moment being checked.
 */
#include <shell/panes/commands/CommandCard.h>
#include <shell/panes/commands/CommandGrid.h>
#include <shell/panes/commands/CommandsView.h>
#include <shell/panes/commands/ExampleRow.h>

#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Symbols.h>

#include <QLabel>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

class CommandsViewTest : public ui::testing::UiTest {};

TEST(CommandsTables, HoldThePhrasesAndExamplesInOrder)
{
    using Phrase = CommandsView::Phrase;
    using Example = CommandsView::Example;
    EXPECT_EQ(CommandsView::phrases(), (std::vector<Phrase>{{"RV -1", "Takes back the last line"},
                                                            {"RV -2", "Takes back the last two lines"},
                                                            {"RV -3", "Takes back the last three lines"},
                                                            {"RV clear", "Takes back everything just dictated"}}));
    EXPECT_EQ(CommandsView::examples(),
              (std::vector<Example>{
                  {"my number is nine one seven five five five one two three four", "My number is (917) 555-1234."},
                  {"i live at 1902 palisade avenue", "I live at 1902 Palisade Avenue."},
                  {"hello comma how are you question mark", "Hello, how are you?"},
                  {"i think i should go new line see you tomorrow", "I think I should go\nSee you tomorrow."}}));
}

// The choice is a case-sensitive comparison of the phrase's ending, not a search for a word: "RV
// Clear" and "clear RV" get the arrow, while "RV unclear" gets the eraser because its last five
// letters are "clear".
TEST(CommandCardGlyph, EraserOnlyForAPhraseEndingInClear)
{
    const std::pair<const char *, const char *> cases[] = {
        {"RV clear", "eraser"},
        {"RV -1", "arrow.uturn.backward"},
        {"RV Clear", "arrow.uturn.backward"},
        {"clear RV", "arrow.uturn.backward"},
        {"RV unclear", "eraser"},
    };
    for (const auto &[say, glyph] : cases) {
        EXPECT_EQ(CommandCard::glyphName(QString::fromUtf8(say)), QString::fromLatin1(glyph)) << say;
        EXPECT_TRUE(ui::hasSymbol(QString::fromLatin1(glyph)));
    }
    EXPECT_EQ(CommandCard::quoted(QStringLiteral("RV -1")), QStringLiteral("\u201CRV -1\u201D"));
}

TEST_F(CommandsViewTest, GridShowsFourCardsInTwoRowsOfTwo)
{
    CommandsView view;
    // The pane's height follows from its width, so the height is asked for 736 first and both are
    // set together.
    view.resize(736, view.heightForWidth(736));
    const QList<CommandCard *> cards = view.cards();
    // ASSERT rather than EXPECT: the loop below indexes four cards and must not run on a shorter
    // list.
    ASSERT_EQ(cards.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cards[i]->phrase(), CommandsView::phrases()[std::size_t(i)]);
    const int width = view.grid()->width();
    const QRect first = view.grid()->surfaceAt(0, width);
    const QRect second = view.grid()->surfaceAt(1, width);
    const QRect third = view.grid()->surfaceAt(2, width);
    EXPECT_EQ(first.top(), second.top());
    // QRect::right() is left + width - 1, hence the extra 1: a surface at 0 that is 100 wide has
    // right() 99, and a neighbour at 110 gives 110 - 99 - 1 = 10.
    EXPECT_EQ(second.left() - first.right() - 1, CommandGrid::kSpacing);
    EXPECT_EQ(third.top() - first.bottom() - 1, CommandGrid::kSpacing);
    EXPECT_EQ(third.left(), first.left());
    EXPECT_EQ(first.width(), second.width());
    EXPECT_GE(view.height(), view.grid()->geometry().bottom());
}

TEST_F(CommandsViewTest, CardRisesWhileHoveredAndSettlesBackTheSameWay)
{
    CommandsView view;
    view.resize(736, view.heightForWidth(736));
    CommandCard &card = *view.cards().front();
    EXPECT_FALSE(card.hover());
    EXPECT_EQ(card.lift(), 0);

    ui::testing::pointerEnter(card);
    EXPECT_TRUE(card.hover());
    advance(0.05);
    // A negative lift is upwards. The value part of the way up is kept, because the way down is
    // compared with it after the same 0.05.
    const double rising = card.lift();
    EXPECT_LT(rising, 0);
    EXPECT_GT(rising, -CommandCard::kRaise);
    advance(2);
    EXPECT_NEAR(card.lift(), -CommandCard::kRaise, 1e-3);

    ui::testing::pointerLeave(card);
    EXPECT_FALSE(card.hover());
    advance(0.05);
    // The way back mirrors the way up: the same spring, from the other end.
    EXPECT_NEAR(card.lift(), -CommandCard::kRaise - rising, 1e-3);
    advance(2);
    // With a raise of 3 and a lift of -1 after the first step, the fall would stand at -3 + 1 = -2
    // after its own first step, and ends at 0 here.
    EXPECT_NEAR(card.lift(), 0, 1e-3);
}

TEST_F(CommandsViewTest, ExamplesShowTheirTextsPlainAndTheLineBreak)
{
    CommandsView view;
    view.resize(736, view.heightForWidth(736));
    // Label heights are compared below, so the pane has to be shown and its layout settled first.
    view.show();
    settle();
    const QList<ExampleRow *> rows = view.findChildren<ExampleRow *>();
    ASSERT_EQ(rows.size(), 4);
    for (std::size_t k = 0; k < std::size_t(rows.size()); ++k) {
        const ExampleRow &row = *rows[qsizetype(k)];
        EXPECT_EQ(row.saidLabel()->text(), CommandsView::examples()[k].said);
        EXPECT_EQ(row.gotLabel()->text(), CommandsView::examples()[k].got);
        EXPECT_EQ(row.saidLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(row.gotLabel()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(row.saidLabel()->font().italic());
        EXPECT_TRUE(row.gotLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    // The last written text takes two lines where the one before, as short, takes one.
    const QLabel &twoLines = *rows.back()->gotLabel();
    const QLabel &oneLine = *rows[2]->gotLabel();
    // Two units of slack allow for rounding: if one line is 17 high, the two-line label must be at
    // least 32.
    EXPECT_GE(twoLines.height(), 2 * oneLine.height() - 2);
}

} // namespace
} // namespace ravlo::shell
