// The tray panel's view: which parts show for the look, where the sections sit, the recent
// rows (one open at a time, the copy label on the clock), outside text drawn as plain text, the
// "Free" button's coming and going, the figures in the user's locale, and the actions its
// buttons ask for.

#include "TrayFixtures.h"

#include <ui/widgets/surfaces/BlurFadeTransition.h>
#include <shell/tray/HeaderTitle.h>
#include <shell/tray/LearnedRow.h>
#include <shell/tray/MenuBarView.h>
#include <shell/tray/RecentRow.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/buttons/IconButton.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/TextButton.h>
#include <ui/widgets/cards/Stat.h>
#include <ui/widgets/text/TextBlock.h>

#include <clipboard/fake/FakeClipboard.h>

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using namespace ui::testing;
using testing::entries;
using testing::entry;
using testing::readyFacts;
using testing::term;
using Action = MenuBarView::Action;

// Tests the view alone, without a panel or a state: a test fills in PanelFacts, builds a view from
// them or hands it changed ones through setFacts(), and reads the resulting widgets. Time moves
// only when a test advances the clock, which makes ages, fades and the copy label repeatable.
class MenuBarViewTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Must be the same second as in now(). Ages such as "2 h ago" are the distance between an
        // entry's time and this clock, so two different values would shift them.
        clock.setWallNow(std::chrono::system_clock::from_time_t(1'760'000'000));
    }

    QDateTime now() const { return QDateTime::fromSecsSinceEpoch(1'760'000'000); }

    // Returns a view that is shown and laid out, so positions can be read at once. After a later
    // setFacts() the tests call relayout() themselves before they measure.
    std::unique_ptr<MenuBarView> view(const PanelFacts &facts)
    {
        auto made = std::make_unique<MenuBarView>(facts, clock, clipboard);
        made->show();
        settle();
        made->relayout();
        return made;
    }

    // Finds a part by its object name, hidden or not. The check is an EXPECT because gtest's
    // ASSERT macros need a function that returns void. Callers use the result without testing it,
    // so ask only for names that exist in the given look.
    template <typename Widget = QWidget> static Widget *part(const MenuBarView &view, const char *name)
    {
        auto *found = view.findChild<Widget *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // isVisibleTo() asks whether the part would show if the view did, so the answer does not
    // depend on the window itself being on screen.
    static bool shows(const MenuBarView &view, const char *name) { return part(view, name)->isVisibleTo(&view); }
    // `widget`'s rectangle in the view.
    static QRect inView(const MenuBarView &view, const QWidget *widget)
    {
        // mapTo() needs the view to be an ancestor of the widget. It adds up the offsets of the
        // holders between them, so parts nested at different depths can be compared.
        return QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size());
    }

    FakeClipboard clipboard;
};

TEST_F(MenuBarViewTest, SignedOutShowsOnlyTheHeaderWithSignInAndTheFooter)
{
    PanelFacts facts = readyFacts();
    facts.signedIn = false;
    // There is history on purpose: the height check at the end proves that these entries take no
    // room while signed out.
    facts.history = entries(2, now());
    auto shown = view(facts);
    EXPECT_EQ(part<HeaderTitle>(*shown, "title")->text(), QStringLiteral("Signed out"));
    EXPECT_EQ(part<ui::TextBlock>(*shown, "line")->text(), QStringLiteral("Sign in to start dictating"));
    EXPECT_TRUE(shows(*shown, "signIn"));
    EXPECT_FALSE(shows(*shown, "gear"));
    EXPECT_FALSE(shows(*shown, "signedIn"));
    EXPECT_FALSE(shows(*shown, "openApp"));
    EXPECT_FALSE(shows(*shown, "freeModel"));
    EXPECT_TRUE(shows(*shown, "quit"));
    EXPECT_EQ(part<ui::AuraOrb>(*shown, "orb")->mood(), ui::AuraMood::Attention);
    EXPECT_EQ(shown->width(), MenuBarView::kWidth);

    // The footer follows the header at once: a hairline's height below it.
    const QWidget *header = part(*shown, "header");
    EXPECT_EQ(part(*shown, "footer")->y(), header->y() + header->height());
    // Header and footer make up the whole height, so no hidden section leaves a gap behind.
    EXPECT_EQ(shown->height(), header->height() + part(*shown, "footer")->height());
}

TEST_F(MenuBarViewTest, ReadyShowsTheTriggerLineTheFiguresAndTheSectionsInOrder)
{
    PanelFacts facts = readyFacts();
    facts.history = entries(2, now());
    facts.todayWords = 1234;
    facts.dictionary = DictionaryReply{{term("kay", "Kay", true)}, 1};
    facts.appModelResident = true;
    // A default-built QLocale is a copy of the current default, kept here to be put back. The
    // default holds for the whole process, so a changed one would leak into later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A throwaway view built while German is the default: 1234 is grouped with a point. The one
    // below is built under US English and groups with a comma.
    EXPECT_EQ(part<ui::Stat>(*view(facts), "todayWords")->value(), QStringLiteral("1.234"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto shown = view(facts);
    // Can be restored before the checks: the figure was formatted while the view was built, and it
    // still reads "1,234" below.
    QLocale::setDefault(previous);

    EXPECT_EQ(part<HeaderTitle>(*shown, "title")->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(shows(*shown, "readyKey"));
    EXPECT_TRUE(shows(*shown, "gear"));
    EXPECT_FALSE(shows(*shown, "signIn"));
    EXPECT_FALSE(shows(*shown, "permissionCard"));
    EXPECT_FALSE(shows(*shown, "fnCard"));
    EXPECT_EQ(part<ui::Stat>(*shown, "todayWords")->value(), QStringLiteral("1,234"));
    EXPECT_EQ(part<ui::Stat>(*shown, "wordsPerMinute")->value(), QStringLiteral("142"));
    // A count of one takes the singular "word".
    EXPECT_EQ(part<LearnedRow>(*shown, "learnedRow")->count(), QStringLiteral("1 word learned from you"));
    EXPECT_EQ(part<ui::TextButton>(*shown, "freeModel")->text(), QStringLiteral("Free 1.8 GB"));
    EXPECT_TRUE(shows(*shown, "openApp"));

    // Top to bottom: header, figures 12 in from the sides, the list 16 below them, the learned
    // row 8 below the list, a 12-point gap, the footer.
    const QRect header = inView(*shown, part(*shown, "header"));
    // Measures the first child of "today", the box that is set in from the sides, rather than its
    // holder.
    const QRect today = inView(*shown, part(*shown, "today")->findChild<QWidget *>());
    const QRect recent = inView(*shown, part(*shown, "recent"));
    const QRect learned = inView(*shown, part(*shown, "learnedRow"));
    const QRect footer = inView(*shown, part(*shown, "footer"));
    // QRect::bottom() is the last row inside the rectangle, not the one after it. Hence the + 1
    // here and below: a box with top 0 and height 50 has bottom 49, and its neighbour starts at
    // 50.
    EXPECT_EQ(today.top(), header.bottom() + 1);
    EXPECT_EQ(today.left(), 12);
    // right() is inclusive as well: the width less the margin of 12, less 1.
    EXPECT_EQ(today.right(), MenuBarView::kWidth - 13);
    EXPECT_EQ(recent.top(), today.bottom() + 1);
    ASSERT_EQ(shown->rows().size(), 2);
    // The list's own box touches the figures; the gap of 16 lies inside it, above whatever comes
    // before the first row. So the row's top is only bounded from below.
    EXPECT_GE(inView(*shown, shown->rows().first()).top(), recent.top() + 16);
    EXPECT_EQ(learned.top(), recent.bottom() + 1 + 8);
    EXPECT_EQ(learned.left(), 12);
    EXPECT_EQ(footer.top(), learned.bottom() + 1 + 12);
    EXPECT_EQ(footer.bottom(), shown->height() - 1);
}

TEST_F(MenuBarViewTest, ThePermissionCardHoldsItsButtonsInOrderAndReplacesTheFigures)
{
    PanelFacts facts = readyFacts();
    facts.permissions = {false, false, false};
    auto shown = view(facts);
    EXPECT_TRUE(shows(*shown, "permissionCard"));
    EXPECT_FALSE(shows(*shown, "today"));
    EXPECT_FALSE(shows(*shown, "staleNotice"));
    EXPECT_FALSE(shows(*shown, "openAccessibilitySettings"));
    const QRect microphone = inView(*shown, part(*shown, "allowMicrophone"));
    const QRect accessibility = inView(*shown, part(*shown, "allowAccessibility"));
    EXPECT_TRUE(shows(*shown, "allowMicrophone"));
    EXPECT_TRUE(shows(*shown, "allowAccessibility"));
    EXPECT_LT(microphone.bottom(), accessibility.top());
    // The - 1 turns the inclusive bottom into the number of free pixel rows between the two
    // buttons, which is 10.
    EXPECT_EQ(accessibility.top() - microphone.bottom() - 1, 10);
    // The card's content sits 16 inside it, the card 12 inside the panel.
    EXPECT_EQ(microphone.left(), 12 + 16);
    // Looked up directly because part() would report the missing name as a failure. The line must
    // not exist at all here, not merely be hidden.
    EXPECT_EQ(shown->findChild<QWidget *>(QStringLiteral("line")), nullptr) << "the card explains";

    // Both grants are there, but the third flag marks the accessibility grant as stale. The same
    // view must swap the two allow buttons for the notice and the button to the settings.
    facts.permissions = {true, true, true};
    shown->setFacts(facts);
    shown->relayout();
    EXPECT_EQ(shown->look().title, QStringLiteral("Learning is paused"));
    EXPECT_TRUE(shows(*shown, "staleNotice"));
    EXPECT_TRUE(shows(*shown, "openAccessibilitySettings"));
    EXPECT_FALSE(shows(*shown, "allowMicrophone"));
    EXPECT_FALSE(shows(*shown, "allowAccessibility"));
}

TEST_F(MenuBarViewTest, TheFnCardSitsTenAboveTheFigures)
{
    PanelFacts facts = readyFacts();
    // This use of the fn key is what brings up the card; readyFacts() alone shows none, as the
    // test of the ready look checks.
    facts.globeUse = GlobeKey::Use::emoji;
    auto shown = view(facts);
    ASSERT_TRUE(shows(*shown, "fnCard"));
    EXPECT_EQ(part<ui::TextBlock>(*shown, "fnText")->text(), QStringLiteral("fn also opens Emoji & Symbols."));
    // Both rectangles are those of the inner boxes, since the holders around them may include the
    // spacing that is measured here.
    const QRect card = inView(*shown, part(*shown, "fnCard")->findChild<QWidget *>());
    const QRect today = inView(*shown, part(*shown, "today")->findChild<QWidget *>());
    EXPECT_EQ(today.top() - card.bottom() - 1, 10);
    EXPECT_EQ(inView(*shown, part(*shown, "useRightAlt")).left(), 12 + 14);
}

TEST_F(MenuBarViewTest, TheRecentListShowsThreeRowsAndOneOpenAtATime)
{
    PanelFacts facts = readyFacts();
    auto shown = view(facts);
    EXPECT_TRUE(shown->rows().isEmpty());
    EXPECT_TRUE(shows(*shown, "emptyHint"));
    EXPECT_FALSE(shows(*shown, "historyLink"));

    facts.history = entries(1, now());
    shown->setFacts(facts);
    shown->relayout();
    EXPECT_EQ(shown->rows().size(), 1);
    EXPECT_FALSE(shows(*shown, "emptyHint"));
    EXPECT_TRUE(shows(*shown, "historyLink"));

    // Five entries but three rows: the view shows the first three in the order given.
    facts.history = entries(5, now());
    shown->setFacts(facts);
    shown->relayout();
    // These pointers are used to the end of the test, which works because a row whose entry stays
    // among the first three remains the same widget.
    const QList<RecentRow *> rows = shown->rows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i]->entry(), facts.history[i]);
    // Asks the view for its rows at each call instead of using the list above, so it stays valid
    // after setFacts() has replaced some of them.
    const auto openRows = [&] {
        QStringList open;
        for (RecentRow *row : shown->rows())
            if (row->isOpen())
                open << row->entry().id;
        return open;
    };
    EXPECT_EQ(shown->opened(), std::nullopt);

    click(*rows[0]);
    EXPECT_EQ(openRows(), QStringList{"u0"});
    click(*rows[1]);
    EXPECT_EQ(openRows(), QStringList{"u1"}) << "opening the second closes the first";
    EXPECT_EQ(shown->opened(), QStringLiteral("u1"));
    click(*rows[1]);
    EXPECT_TRUE(openRows().isEmpty()) << "a click on the open row closes it";
    EXPECT_EQ(shown->opened(), std::nullopt);

    // An open row that leaves the first three leaves every row closed; the rows still shown keep
    // their identity.
    click(*rows[2]);
    // The history was u0 to u4 with u2 open. Without u0 and with two new entries in front it reads
    // newer, new, u1, u2, and so on. So u2 drops to fourth place and loses its row, while u1 moves
    // to the third.
    facts.history.removeAt(0);
    facts.history.prepend(entry(QStringLiteral("new"), QStringLiteral("Newest"), std::nullopt, now(), 5));
    facts.history.prepend(entry(QStringLiteral("newer"), QStringLiteral("Newer"), std::nullopt, now(), 1));
    shown->setFacts(facts);
    shown->relayout();
    ASSERT_EQ(shown->rows().size(), 3);
    // Compares pointers, not entries: u1 must keep its widget. The other old pointers are not
    // touched any more, since their entries have left the list.
    EXPECT_EQ(shown->rows()[2], rows[1]);
    EXPECT_TRUE(openRows().isEmpty());
}

TEST_F(MenuBarViewTest, AnOpenRowShowsItsWholeTextAndTheCopyButton)
{
    PanelFacts facts = readyFacts();
    // Long enough to need more than two lines at the row's width; a closed row cuts it after the
    // second with an ellipsis.
    const QString text =
        QStringLiteral("Let's meet on Thursday at ten to go through the draft of the report, then send it to the board "
                       "before the end of the week so that they have time to read it over the weekend.");
    facts.history = {entry(QStringLiteral("long"), text, QStringLiteral("Mousepad"), now(), 7200)};
    auto shown = view(facts);
    RecentRow *row = shown->rows().first();
    const QStringList closed = row->shownLines();
    ASSERT_EQ(closed.size(), 2);
    EXPECT_TRUE(closed.last().endsWith(QStringLiteral("…")));
    EXPECT_FALSE(row->copyButton()->isVisibleTo(row));
    EXPECT_EQ(row->toolTip(), RecentRow::closedHelp());
    // The entry is 7200 seconds old, which makes 2 h.
    EXPECT_EQ(row->metaLine(), QStringLiteral("Mousepad · 2 h ago"));
    const int closedHeight = row->height();

    shown->toggle(QStringLiteral("long"));
    // Moves the clock past the opening animation, and relayout() then gives the final height.
    // Measured earlier, the row could still be on its way.
    advance(2.0);
    shown->relayout();
    EXPECT_GT(row->shownLines().size(), 2);
    // Joining the lines with a space and collapsing doubled ones undoes the wrapping, so equality
    // proves that no word was cut or lost.
    EXPECT_EQ(row->shownLines().join(QLatin1Char(' ')).simplified(), text);
    EXPECT_TRUE(row->copyButton()->isVisibleTo(row));
    EXPECT_EQ(row->copyButton()->x(), RecentRow::kOuterPadding + RecentRow::kInnerPadding + RecentRow::kButtonInset);
    EXPECT_TRUE(row->toolTip().isEmpty());
    EXPECT_GT(row->height(), closedHeight);

    shown->toggle(QStringLiteral("long"));
    advance(2.0);
    shown->relayout();
    // Closing must bring back exactly the height noted before the first opening, with nothing left
    // over from the button or the extra lines.
    EXPECT_EQ(row->height(), closedHeight);
    EXPECT_FALSE(row->copyButton()->isVisibleTo(row));
}

TEST_F(MenuBarViewTest, CopiedReturnsToCopyOnePointFourSecondsAfterTheFirstClick)
{
    PanelFacts facts = readyFacts();
    facts.history = {entry(QStringLiteral("a"), QStringLiteral("Ship it on Friday."), std::nullopt, now())};
    auto shown = view(facts);
    RecentRow *row = shown->rows().first();
    shown->toggle(QStringLiteral("a"));
    // Lets the row finish opening, so that the copy button can take the click.
    advance(1.0);
    ui::InkButton *copy = row->copyButton();
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));

    click(*copy);
    EXPECT_EQ(clipboard.held(), (ClipboardContents{{QStringLiteral("text/plain"), QByteArray("Ship it on Friday.")}}));
    // One click makes one write, recorded as plain text.
    EXPECT_EQ(clipboard.writes(), QStringList{"text Ship it on Friday. plain"});
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    EXPECT_FALSE(row->isOpen() == false) << "copying leaves the row open";

    // Timed from the first click: the second comes at 1.0, the label still reads "Copied" at 1.39
    // and is back at 1.41. Had the second click started the time again, it would have stayed until
    // 2.4.
    advance(1.0);
    click(*copy); // a second click does not extend the label
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    advance(0.39);
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    advance(0.02);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy")) << "1.4 s after the first click";
    // Brings the time to 2.41, just past the 2.4 at which a reset belonging to the second click
    // would fall.
    advance(1.0);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy")) << "the second click's reset changes nothing more";

    // A reset still runs after the row was closed.
    click(*copy);
    // Closing hides the button, so the check asks the row itself whether it still counts as
    // copied. 1.5 seconds is just over the 1.4 of the label.
    shown->toggle(QStringLiteral("a"));
    advance(1.5);
    EXPECT_FALSE(row->isCopied());
}

TEST_F(MenuBarViewTest, OutsideTextIsDrawnAsPlainText)
{
    // Would be an image if it were read as rich text, which Qt's text widgets can detect by
    // themselves. The app name and the load error below carry tags for the same reason.
    const QString markup = QStringLiteral("<img src=file:///etc/x>");
    PanelFacts facts = readyFacts();
    facts.history = {entry(QStringLiteral("m"), markup, QStringLiteral("<b>Mail</b>"), now())};
    facts.status->loadError = QStringLiteral("<b>disk</b> full");
    auto shown = view(facts);
    RecentRow *row = shown->rows().first();
    EXPECT_EQ(row->shownLines(), QStringList{markup});
    EXPECT_EQ(row->metaLine(), QStringLiteral("<b>Mail</b> · 2 min ago"));
    EXPECT_EQ(part<ui::TextBlock>(*shown, "line")->text(), QStringLiteral("<b>disk</b> full"));

    // The characters themselves are drawn: the inked width of the text is the width of its
    // characters (an image tag read as markup would draw none, or a picture).
    const QImage image = render(*shown);
    const QRect rowBox = inView(*shown, row);
    // Where the text starts within the row: after both paddings, the icon and the space next to
    // it.
    const int textX = RecentRow::kOuterPadding + RecentRow::kInnerPadding + RecentRow::kIconSize + RecentRow::kSpacing;
    const QFontMetricsF callout(ui::Typo::callout.font());
    // One line of text high and 240 wide, starting right of the icon so that its ink is not
    // counted. The markup must fit into this width, or its end would be cut off from the
    // measurement.
    const QRect textBand(rowBox.left() + textX, rowBox.top() + RecentRow::kVerticalPadding, 240, int(callout.height()));
    const auto inked = inkColumns(image, textBand, ui::Palette::surface.resolve(false));
    ASSERT_TRUE(inked.has_value());
    // The + 1 counts both the first and the last inked column. The tolerance of 4 allows for the
    // blank edges of the outer characters and for smoothing.
    EXPECT_NEAR(inked->second - inked->first + 1, callout.horizontalAdvance(markup), 4);

    // The load error from above is still in the facts, yet the line now names the app being
    // written into. That name comes from outside too and must keep its tags.
    facts.dictatingInto = QStringLiteral("<i>Editor</i>");
    facts.transcribesInAppBuild = true;
    facts.strellState = StrellState::listening();
    shown->setFacts(facts);
    EXPECT_EQ(part<ui::TextBlock>(*shown, "line")->text(), QStringLiteral("Writing into <i>Editor</i>"));
}

TEST_F(MenuBarViewTest, TheFreeButtonFadesInAndOutWithTheModelsResidency)
{
    PanelFacts facts = readyFacts();
    auto shown = view(facts);
    auto *free = part<ui::TextButton>(*shown, "freeModel");
    auto *transition = free->findChild<ui::BlurFadeTransition *>();
    ASSERT_NE(transition, nullptr);
    EXPECT_FALSE(free->isVisibleTo(shown.get()));

    // With no status at all the button still appears, so it depends on the model being resident
    // and not on the engine's report.
    facts.status.reset();
    facts.appModelResident = true;
    shown->setFacts(facts);
    EXPECT_TRUE(free->isVisibleTo(shown.get()));
    EXPECT_EQ(free->toolTip(), QStringLiteral("Rest the model now. It wakes when you speak."));
    // The button counts as visible from the start of its fade, while the transition has not yet
    // reached its end.
    EXPECT_LT(transition->progress(), 1.0);
    advance(2.0);
    EXPECT_EQ(transition->progress(), 1.0);
    EXPECT_FALSE(transition->isMoving());

    facts.appModelResident = false;
    shown->setFacts(facts);
    // Hiding waits for the fade, so isVisibleTo() stays true right after setFacts() and turns
    // false only once the clock has moved on.
    EXPECT_TRUE(free->isVisibleTo(shown.get())) << "it fades out before it goes";
    advance(2.0);
    EXPECT_FALSE(free->isVisibleTo(shown.get()));
}

TEST_F(MenuBarViewTest, ANewTitleReplacesTheOldWithItsTransition)
{
    PanelFacts facts = readyFacts();
    auto shown = view(facts);
    auto *title = part<HeaderTitle>(*shown, "title");
    EXPECT_FALSE(title->isChanging()) << "the first title is there at once";
    facts.strellState = StrellState::listening();
    shown->setFacts(facts);
    EXPECT_EQ(title->text(), QStringLiteral("Listening"));
    EXPECT_TRUE(title->isChanging());
    // The orb takes its new mood at once, even though the title is still changing.
    EXPECT_EQ(part<ui::AuraOrb>(*shown, "orb")->mood(), ui::AuraMood::Listening);
    advance(2.0);
    EXPECT_FALSE(title->isChanging());
    // During the change the title may hold the old and the new text side by side. One direct child
    // left shows that the old one was removed and does not pile up with later titles.
    EXPECT_EQ(title->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 1) << "the old title is gone";
}

TEST_F(MenuBarViewTest, ButtonsAskForTheirActions)
{
    PanelFacts facts = readyFacts();
    facts.history = entries(1, now());
    // A count without any terms is enough for the learned row to show and take a click.
    facts.dictionary = DictionaryReply{{}, 3};
    facts.appModelResident = true;
    // The facts are chosen so that as many buttons as possible show together. The cases with a
    // `change` need a situation that these facts do not give.
    facts.globeUse = GlobeKey::Use::emoji;
    struct Case {
        const char *button;
        Action action;
        std::function<void(PanelFacts &)> change;
    };
    const std::vector<Case> cases = {
        {"gear", Action::settings, {}},
        {"historyLink", Action::history, {}},
        {"learnedRow", Action::learned, {}},
        {"openApp", Action::openApp, {}},
        {"freeModel", Action::freeModel, {}},
        {"quit", Action::quit, {}},
        {"useRightAlt", Action::useRightAlt, {}},
        {"keyboardSettings", Action::keyboardSettings, {}},
        {"signInButton", Action::signIn, [](PanelFacts &f) { f.signedIn = false; }},
        {"allowMicrophone", Action::allowMicrophone, [](PanelFacts &f) { f.permissions = {}; }},
        {"allowAccessibility", Action::allowAccessibility, [](PanelFacts &f) { f.permissions = {}; }},
        {"openAccessibilitySettings", Action::openAccessibilitySettings,
         [](PanelFacts &f) { f.permissions.accessibilityStale = true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // A copy for each case, so that a change such as signing out does not carry over into the
        // next one.
        PanelFacts situation = facts;
        // An empty std::function is false here and must not be called, since that would throw.
        if (c.change)
            c.change(situation);
        auto shown = view(situation);
        // Lets entrance animations end, such as the fade of the "Free" button, before the click.
        advance(2.0);
        // The lookup needs both the name and the type to match, so the learned row has to be a
        // button as well.
        auto *button = part<QAbstractButton>(*shown, c.button);
        ASSERT_TRUE(button->isVisibleTo(shown.get()));
        QList<Action> asked;
        QObject::connect(shown.get(), &MenuBarView::actionRequested, [&asked](Action action) { asked << action; });
        click(*button);
        // Compares the whole list, so a click that asked twice or for a second action would fail
        // too.
        EXPECT_EQ(asked, QList<Action>{c.action});
    }

    auto shown = view(facts);
    // The shortcut and the help text are checked apart: the one is what the keys do, the other
    // what the user reads, and they must name the same keys.
    EXPECT_EQ(part<ui::IconButton>(*shown, "gear")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(part<ui::IconButton>(*shown, "gear")->help(), QStringLiteral("Settings (Ctrl+,)"));
    EXPECT_EQ(part<ui::IconButton>(*shown, "quit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(part<ui::IconButton>(*shown, "quit")->help(), QStringLiteral("Quit RAVLO (Ctrl+Q)"));
}

} // namespace
} // namespace ravlo::shell
