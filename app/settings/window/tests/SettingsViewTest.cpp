// The main window's frame offscreen over a state on fakes, a vocabulary and an engine stand-in
// that holds its answers until told: the nine panes in the sidebar and their pages, go() and the
// page transition on the manual clock, pages built afresh, the readiness footer, the count badge,
// the hover rule, the minimum size, registered settings pages, and answers that arrive for a page
// already gone.
#include "base/tests/ScriptedUpdateChecks.h"
#include "core/state/tests/EngineStandIn.h"

#include "shell/tray/tests/TrayFixtures.h"

#include <base/Edition.h>
#include <launcher/fake/FakeLauncher.h>
#include <screens/fake/FakeScreens.h>
#include <settings/kit/SettingsAction.h>
#include <settings/panes/dictation/DictationSettings.h>
#include <settings/panes/general/GeneralSettings.h>
#include <settings/panes/model/ModelSettingsView.h>
#include <settings/panes/privacy/PrivacySettings.h>
#include <settings/window/CountBadge.h>
#include <settings/window/LeavingPage.h>
#include <settings/window/PageArea.h>
#include <settings/window/PageColumn.h>
#include <settings/window/ReadinessFooter.h>
#include <settings/window/SettingsPages.h>
#include <settings/window/SettingsView.h>
#include <settings/window/Sidebar.h>
#include <settings/window/SidebarRow.h>
#include <shell/acknowledgements/AcknowledgementsSource.h>
#include <shell/acknowledgements/DocumentReader.h>

#include <core/dictation/Vocabulary.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/panes/commands/CommandsView.h>
#include <shell/panes/history/HistoryActions.h>
#include <shell/panes/history/HistoryView.h>
#include <shell/panes/home/HomePane.h>
#include <shell/panes/home/LearnedCard.h>
#include <shell/panes/words/LearnedWordsView.h>
#include <typing/corrections/CorrectionServices.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/surfaces/Keycap.h>
#include <ui/widgets/surfaces/PageInEffect.h>

#include <clipboard/fake/FakeClipboard.h>
#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ravlo::settings {
namespace {

using namespace ui::testing;

constexpr qint64 kNow = 1'781'085'600; // 12:00 on 10 June 2026 in Berlin

// Neither method runs the function it is handed, so nothing that waits for it goes on in these
// tests.
class NoActions final : public shell::HistoryActions {
public:
    void reportCorrection(const QString &, const QString &, std::function<void()>) override {}
    void discard(const QString &, std::function<void()>) override {}
};

class SilentToast final : public LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

// Builds the engine's answer with `count` candidates. A count of 2 gives "noted0" meant as
// "Noted0", a comma, then "noted1" meant as "Noted1"; the numbers keep the entries apart. A count
// of 0 gives an empty list, which is still a good answer.
std::string candidatesReply(int count)
{
    std::string candidates;
    for (int i = 0; i < count; ++i)
        candidates += (i ? "," : "") + std::string(R"({"heard":"noted)") + std::to_string(i) + R"(","meant":"Noted)" +
                      std::to_string(i) + R"(","count":1,"reason":"corrected once"})";
    return R"({"ok":true,"candidates":[)" + candidates + "]}";
}

// A page for a settings pane, as another area would make it.
std::unique_ptr<QWidget> labelPage(const QString &text, QWidget *parent)
{
    auto label = std::make_unique<QLabel>(text, parent);
    label->setMinimumHeight(120);
    return label;
}

class SettingsViewTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The clock is set before the state and the vocabulary are built on it, so they start at
        // the same fixed moment on every run.
        clock.setWallNow(std::chrono::system_clock::from_time_t(kNow));
        state = std::make_unique<shell::testing::TrayState>(clock);
        // The identity is shared by the whole process, so TearDown() takes the pid out again;
        // otherwise the next test would start with it.
        EngineIdentity::shared().setPid(::getpid());
        engine = makeEngine(false);
        vocabulary = std::make_unique<Vocabulary>(**state, clock, sessions, toast);
    }
    void TearDown() override
    {
        // The view goes first, because its pages work on the state, the vocabulary and the other
        // sources. Pages that were only marked for deletion are deleted here too, while those
        // sources still stand.
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Held answers are let go before the wait for the pools: a worker still waiting for its
        // answer would keep the pool busy.
        if (engine)
            engine->release();
        waitForPools();
        // Results the workers handed back are dealt with now, before the vocabulary and the state
        // they are meant for are destroyed.
        settle();
        // From here on the order is that of SetUp() reversed, as the vocabulary was built on the
        // state and the engine serves that state's socket.
        vocabulary.reset();
        engine.reset();
        state.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        UiTest::TearDown();
    }

    std::unique_ptr<ravlo::testing::EngineStandIn> makeEngine(bool holding)
    {
        auto made = std::make_unique<ravlo::testing::EngineStandIn>((*state)->supervisor().socketPath().toStdString());
        if (holding)
            made->holdAll();
        return made;
    }

    // The first star opens the unique_ptr, the second the TrayState, which gives the AppState
    // inside it.
    PageSources sources() { return PageSources{**state, *vocabulary, actions, clock, clipboard}; }

    // Shows a new view at its minimum size, 980 by 660. Tests with fixed numbers rely on that:
    // less the sidebar's 244, the page area is 736 wide.
    SettingsView &makeView()
    {
        view = std::make_unique<SettingsView>(sources());
        view->resize(SettingsView::kMinimumSize);
        view->show();
        settle();
        return *view;
    }

    // Lets every transition end and the pages left be deleted.
    void rest()
    {
        // One second is more than the transitions take. The clock moves before the deletions are
        // sent, so what a transition gives up at its end is deleted in the same call.
        advance(1);
        // Outside a running event loop Qt leaves deferred deletions waiting, so they are sent by
        // hand. Without this a page that was left would live on and the isNull() checks would
        // fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    // Settings are read and written as a whole, so the trigger is changed in a copy and the other
    // values go back as they were.
    void setTrigger(const Trigger &trigger)
    {
        Settings settings = (*state)->settings();
        settings.trigger = trigger;
        (*state)->setSettings(settings);
    }

    // The reply is set before the state asks. The wait ends when refreshStatus() has called back,
    // so the caller can check the footer straight away. A failed ASSERT ends this helper only; the
    // test that called it runs on.
    void receiveStatus(bool ready)
    {
        engine->reply(QStringLiteral("status"), ready ? R"({"ok":true,"ready":true})" : R"({"ok":true,"ready":false})");
        bool done = false;
        (*state)->refreshStatus([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Works as receiveStatus() does, but through the vocabulary: its refresh fetches the
    // candidates the badge counts.
    void receiveCandidates(int count)
    {
        engine->reply(QStringLiteral("term_candidates"), candidatesReply(count));
        bool done = false;
        vocabulary->refreshDictionary([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // The members stand in order of dependence, because C++ destroys them from the last to the
    // first: the view before the vocabulary, clipboard and actions it was given, and the
    // vocabulary before its toast, its sessions and the state.
    std::unique_ptr<shell::testing::TrayState> state;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine;
    NoCorrectionSessions sessions;
    SilentToast toast;
    std::unique_ptr<Vocabulary> vocabulary;
    NoActions actions;
    FakeClipboard clipboard;
    std::unique_ptr<SettingsView> view;
};

// What the sidebar and the frame should show for one pane. An empty subtitle also says that the
// frame draws no header for it.
struct PaneCase {
    Pane pane;
    const char *title;
    const char *symbol;
    const char *subtitle; // the frame's header; empty: none
};

// The order is part of the expectation: the first test wants each row below the one before it, and
// ends on Account, the last entry.
const std::vector<PaneCase> &paneCases()
{
    static const std::vector<PaneCase> cases{
        {Pane::home, "Home", "house", ""},
        {Pane::history, "History", "clock.arrow.circlepath", ""},
        {Pane::words, "Your words", "sparkles", ""},
        {Pane::commands, "Commands", "text.bubble", ""},
        {Pane::general, "General", "slider.horizontal.3", "How you start RAVLO, and how it lets you know."},
        {Pane::dictation, "Dictation", "waveform", "How your words are written, and what RAVLO learns from you."},
        {Pane::model, "Model", "memorychip", "Where the model lives, and how long it stays."},
        {Pane::privacy, "Privacy", "lock", "What stays on this computer. Nothing you say leaves it."},
        {Pane::account, "Account", "person.crop.circle", "Your sign-in, and the account it belongs to."},
    };
    return cases;
}

// True only if the row reports all of it at once: selectable, selected, a button, and named by its
// title. A row without an interface gives false. Qt keeps the interface in its own cache, so it is
// not deleted here.
bool accessiblySelected(SidebarRow *row)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
    return face && face->state().selectable && face->state().selected && face->role() == QAccessible::Button &&
           face->text(QAccessible::Name) == row->title();
}

// Goes through the panes from top to bottom. Each row is checked for its place and looks, then
// selected, and the state, the sidebar, assistive technology and the header must all agree on the
// new pane.
TEST_F(SettingsViewTest, TheSidebarListsTheNinePanesInTwoGroupsAndEachShowsItsPage)
{
    SettingsView &frame = makeView();
    Sidebar &sidebar = frame.sidebar();
    EXPECT_EQ(sidebar.width(), Sidebar::kWidth);
    EXPECT_EQ(sidebar.brand().y(), Sidebar::kTopInset + Sidebar::kBand + Sidebar::kSpacing)
        << "the band for the window's buttons stays above the brand";

    // Starting from the brand's lower edge makes the first row prove that it lies under the brand;
    // after that each row is compared with the one above it.
    int lastTop = sidebar.brand().geometry().bottom();
    for (const PaneCase &c : paneCases()) {
        SCOPED_TRACE(c.title);
        SidebarRow *row = sidebar.row(c.pane);
        EXPECT_EQ(row->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(row->symbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(row->height(), SidebarRow::kHeight);
        EXPECT_GT(row->y(), lastTop) << "in sidebar order";
        lastTop = row->y();
        if (c.pane == Pane::general) {
            // The heading "Settings" stands between the two groups.
            EXPECT_GT(sidebar.headingRect().top(), sidebar.row(Pane::commands)->geometry().bottom());
            EXPECT_LT(sidebar.headingRect().bottom(), row->y());
        }

        frame.go(c.pane);
        // The selection glides to its row, so its rectangle equals the row's only after the
        // transition is over.
        rest();
        EXPECT_EQ((*state)->mainPane(), c.pane);
        EXPECT_EQ(sidebar.pane(), c.pane);
        EXPECT_TRUE(row->isSelected());
        EXPECT_TRUE(accessiblySelected(row));
        EXPECT_EQ(sidebar.selectionRect(), QRectF(row->geometry()));
        const QString subtitle = QString::fromUtf8(c.subtitle);
        if (subtitle.isEmpty()) {
            EXPECT_EQ(frame.header(), nullptr) << "a content page draws its own header";
        } else {
            ASSERT_NE(frame.header(), nullptr);
            EXPECT_EQ(frame.header()->title(), QString::fromUtf8(c.title));
            EXPECT_EQ(frame.header()->subtitle(), subtitle);
            EXPECT_EQ(frame.header()->geometry().topLeft(), QPoint(PageColumn::kSide, PageColumn::kTop));
            // The page area is 736 wide, 980 less the sidebar's 244, and the header leaves the
            // side margin free on both sides.
            EXPECT_EQ(frame.header()->width(), 736 - 2 * PageColumn::kSide);
            EXPECT_EQ(frame.page(), nullptr) << "no page registered: the header alone";
        }
    }
    // The loop ended on Account, so that row alone may still be selected; a row that kept its
    // selection after being left shows up here.
    for (const Pane other : kAllPanes)
        EXPECT_EQ(sidebar.row(other)->isSelected(), other == Pane::account);
}

// Registers the real pages on a frame that is already open on Home, then visits the four panes.
// Each must show a page of its own class, under the header the frame draws.
TEST_F(SettingsViewTest, TheSettingsPagesTheApplicationRegistersAreBuiltUnderTheirHeaders)
{
    SettingsView &frame = makeView();
    FakeLauncher launcher;
    std::vector<QString> opened;
    FakeScreens screens;
    shell::AcknowledgementsSource acknowledgements(std::make_unique<shell::FileDocumentReader>(QString()), QString());
    ravlo::testing::ScriptedUpdateChecks updates;
    registerSettingsPages(frame, SettingsPageServices{**state, launcher, Telemetry::logOnly(),
                                                      [&opened](const QString &id) { opened.push_back(id); }, screens,
                                                      nullptr, acknowledgements, &updates});
    // The class to look for differs from row to row and cannot be stored in a table, so each row
    // carries a function that tries the cast.
    struct Case {
        Pane pane;
        std::function<bool(QWidget *)> isIt;
    };
    const std::vector<Case> cases{
        {Pane::general, [](QWidget *w) { return qobject_cast<GeneralSettings *>(w) != nullptr; }},
        {Pane::dictation, [](QWidget *w) { return qobject_cast<DictationSettings *>(w) != nullptr; }},
        {Pane::model, [](QWidget *w) { return qobject_cast<ModelSettingsView *>(w) != nullptr; }},
        {Pane::privacy, [](QWidget *w) { return qobject_cast<PrivacySettings *>(w) != nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(paneTitle(c.pane).toStdString());
        frame.go(c.pane);
        rest();
        ASSERT_NE(frame.page(), nullptr);
        EXPECT_TRUE(c.isIt(frame.page()));
        ASSERT_NE(frame.header(), nullptr);
        EXPECT_EQ(frame.header()->title(), paneTitle(c.pane));
        // A height above zero shows that the page was laid out in the column and not merely
        // created.
        EXPECT_GT(frame.page()->height(), 0);
    }
    // General is given the updater of the services: its "Updates" section asks it.
    frame.go(Pane::general);
    rest();
    // The loop ended on Privacy, so this is a newly built General page and not the one seen there.
    auto *general = qobject_cast<GeneralSettings *>(frame.page());
    ASSERT_NE(general, nullptr);
    // The row is found by its title, made of the product's name, a space and the version the
    // scripted updater shows. Either part changing its form makes the lookup fail.
    auto *check = qobject_cast<SettingsAction *>(general->row(Edition::productName() + u' ' + updates.shownVersion));
    ASSERT_NE(check, nullptr);
    check->button()->click();
    // Exactly one check: General has been built twice by now, and building it must not ask the
    // updater by itself.
    EXPECT_EQ(updates.checks, 1);
}

// Home needs no go(), as the frame opens on it. The steps to History and Your words do without
// rest(), since page() already gives the new page while the old one's picture is fading.
TEST_F(SettingsViewTest, TheContentPanesShowTheirOwnViews)
{
    SettingsView &frame = makeView();
    EXPECT_NE(qobject_cast<shell::HomePane *>(frame.page()), nullptr);
    // Home, History and Your words scroll themselves and fill the page area.
    EXPECT_EQ(frame.page()->geometry(), frame.pageArea().rect());
    frame.go(Pane::history);
    EXPECT_NE(qobject_cast<shell::HistoryView *>(frame.page()), nullptr);
    frame.go(Pane::words);
    EXPECT_NE(qobject_cast<shell::LearnedWordsView *>(frame.page()), nullptr);
    frame.go(Pane::commands);
    // Positions are measured below, so the entrance has to be over first.
    rest();
    // Commands stands in the frame's column: its texts 44 in and 46 down, its cards' shadows in
    // the margins.
    auto *commands = qobject_cast<shell::CommandsView *>(frame.page());
    ASSERT_NE(commands, nullptr);
    // A card's shadow is drawn inside its widget. The view is therefore wider than the cards look,
    // and starts further left by the shadow's margin so that the cards still line up with the
    // column.
    const QMargins shadow = ui::Card::shadowMargins();
    // Commands is nested inside the scroll area, so its own geometry is relative to its parent;
    // mapTo() gives the place within the page area.
    EXPECT_EQ(commands->mapTo(&frame.pageArea(), QPoint(0, 0)),
              QPoint(PageColumn::kSide - shadow.left(), PageColumn::kTop));
    // The column is the scroll area's width less the margins (the scroll bar takes its own room).
    EXPECT_EQ(commands->width(),
              commands->parentWidget()->width() - 2 * PageColumn::kSide + shadow.left() + shadow.right());
}

// Each case sets the starting pane without a transition, then calls go() and looks twice: at the
// first instant, with the clock still, and at rest. Forward means further down the sidebar, so
// Home to General is forward and Account to Home is back.
TEST_F(SettingsViewTest, GoChangesThePaneInTheDirectionOfTheSidebar)
{
    struct Case {
        Pane from;
        Pane to;
        bool forward;
    };
    const std::vector<Case> cases{
        {Pane::home, Pane::general, true},
        {Pane::account, Pane::home, false},
        {Pane::dictation, Pane::history, false},
        {Pane::words, Pane::commands, true},
    };
    SettingsView &frame = makeView();
    for (const Case &c : cases) {
        SCOPED_TRACE(paneTitle(c.from).toStdString() + " to " + paneTitle(c.to).toStdString());
        // A change from outside the frame (a window opened on a pane) shows the page at once.
        (*state)->setMainPane(c.from);
        EXPECT_EQ(frame.pageArea().entrance(), nullptr);
        EXPECT_EQ(frame.pageArea().leaving(), nullptr);
        EXPECT_FALSE(frame.sidebar().isGliding());
        rest();
        // A QPointer turns null when its widget is deleted, which lets the checks below ask after
        // the old page without touching freed memory.
        const QPointer<QWidget> before = frame.pageArea().current();

        frame.go(c.to);
        EXPECT_EQ((*state)->mainPane(), c.to);
        EXPECT_EQ(frame.forward(), c.forward);
        // The old page's picture fades out over the new page, which enters from below when going
        // forward and from above when going back.
        ASSERT_NE(frame.pageArea().leaving(), nullptr);
        // The clock has not moved since go(), so the picture is still fully opaque and the
        // entrance is at exactly 0.
        EXPECT_DOUBLE_EQ(frame.pageArea().leaving()->opacity(), 1.0);
        ui::PageInEffect *entrance = frame.pageArea().entrance();
        ASSERT_NE(entrance, nullptr);
        EXPECT_EQ(entrance->forward(), c.forward);
        EXPECT_DOUBLE_EQ(entrance->progress(), 0.0);
        EXPECT_TRUE(frame.sidebar().isGliding());
        EXPECT_NE(frame.pageArea().current(), before);
        // The old page may be waiting for its deletion or be gone already; what counts is that it
        // is no longer on screen beside its picture.
        EXPECT_TRUE(before.isNull() || before->isHidden());

        rest();
        EXPECT_EQ(frame.pageArea().entrance(), nullptr) << "at rest the page is drawn without the effect";
        EXPECT_EQ(frame.pageArea().leaving(), nullptr);
        EXPECT_TRUE(before.isNull()) << "the page left is gone";
        EXPECT_FALSE(frame.sidebar().isGliding());
        EXPECT_EQ(frame.sidebar().selectionRect(), QRectF(frame.sidebar().row(c.to)->geometry()));
    }
}

// A pane set straight on the state appears without a transition, so the entrance and the glide
// prove that the link took the way through go().
TEST_F(SettingsViewTest, HomesLinksGoThroughTheFrame)
{
    SettingsView &frame = makeView();
    rest();
    QPointer<shell::HomePane> home = qobject_cast<shell::HomePane *>(frame.page());
    ASSERT_NE(home, nullptr);
    // "All" asks for Your words from inside the Home page's own click, which ends the page.
    click(*home->learnedCard().allButton());
    EXPECT_EQ((*state)->mainPane(), Pane::words);
    EXPECT_TRUE(frame.forward());
    ASSERT_NE(frame.pageArea().entrance(), nullptr) << "a change by go() is animated";
    EXPECT_TRUE(frame.sidebar().isGliding());
    rest();
    // The page is deleted by now, but only after the click had returned: deleting it earlier would
    // take the button away under its own handler.
    EXPECT_TRUE(home.isNull());
    EXPECT_NE(qobject_cast<shell::LearnedWordsView *>(frame.page()), nullptr);
}

// Starts a second change while the first is still running. The new one must replace the page, the
// direction and the glide without a jump.
TEST_F(SettingsViewTest, ASwitchDuringATransitionTakesOverFromWhereItIs)
{
    SettingsView &frame = makeView();
    frame.go(Pane::commands);
    // A twentieth of a second leaves the selection on its way; the two checks on its top edge make
    // sure of that before the test builds on it.
    advance(0.05);
    const QRectF midway = frame.sidebar().selectionRect();
    EXPECT_GT(midway.top(), frame.sidebar().row(Pane::home)->y());
    EXPECT_LT(midway.top(), frame.sidebar().row(Pane::commands)->y());
    const QPointer<QWidget> commands = frame.pageArea().current();

    frame.go(Pane::history);
    EXPECT_FALSE(frame.forward());
    ASSERT_NE(frame.pageArea().leaving(), nullptr);
    ASSERT_NE(frame.pageArea().entrance(), nullptr);
    EXPECT_FALSE(frame.pageArea().entrance()->forward());
    // The selection sets off from where it was drawn, not from a row.
    EXPECT_EQ(frame.sidebar().selectionRect(), midway);

    rest();
    // The Commands page is deleted too, although its entrance was cut short.
    EXPECT_TRUE(commands.isNull());
    EXPECT_EQ(frame.pageArea().leaving(), nullptr);
    EXPECT_EQ(frame.pageArea().entrance(), nullptr);
    EXPECT_NE(qobject_cast<shell::HistoryView *>(frame.page()), nullptr);
    EXPECT_EQ(frame.sidebar().selectionRect(), QRectF(frame.sidebar().row(Pane::history)->geometry()));
}

// Selecting the pane already shown must keep the page, its contents and the direction.
TEST_F(SettingsViewTest, TheShownPaneAgainChangesNothing)
{
    SettingsView &frame = makeView();
    frame.go(Pane::history);
    rest();
    auto *history = qobject_cast<shell::HistoryView *>(frame.page());
    ASSERT_NE(history, nullptr);
    history->setQuery(QStringLiteral("thursday"));
    // Going down to Your words and back up leaves the direction at backward. A later call that set
    // it to forward would then be noticed.
    frame.go(Pane::words);
    frame.go(Pane::history);
    rest();
    ASSERT_FALSE(frame.forward());

    int changes = 0;
    QObject::connect(&**state, &AppState::mainPaneChanged, &frame, [&changes] { ++changes; });
    // The visit to Your words ended the first History page, so the query is now set on the page
    // built after it.
    const QPointer<QWidget> page = frame.page();
    qobject_cast<shell::HistoryView *>(page.data())->setQuery(QStringLiteral("review"));
    // By go(), by a click on the selected row, and by an assignment of the same pane.
    frame.go(Pane::history);
    click(*frame.sidebar().row(Pane::history));
    (*state)->setMainPane(Pane::history);
    // The state notifies even when it is given the same pane, while go() and the click do not
    // reach it; three notices would mean they did.
    EXPECT_EQ(changes, 1) << "only the assignment notifies";
    // The same widget with its query still in place shows that the page was not built again, not
    // even on the state's notice.
    EXPECT_EQ(frame.page(), page.data());
    EXPECT_EQ(frame.pageArea().entrance(), nullptr);
    EXPECT_EQ(frame.pageArea().leaving(), nullptr);
    EXPECT_FALSE(frame.forward()) << "the direction keeps its value";
    EXPECT_EQ(qobject_cast<shell::HistoryView *>(page.data())->query(), QStringLiteral("review"));
}

// Changes panes by clicks on the rows. The search text lives in the page and ends with it, so
// coming back starts from nothing.
TEST_F(SettingsViewTest, PagesAreBuiltAfreshSoAHistorySearchStartsEmptyAgain)
{
    SettingsView &frame = makeView();
    click(*frame.sidebar().row(Pane::history));
    rest();
    QPointer<shell::HistoryView> history = qobject_cast<shell::HistoryView *>(frame.page());
    ASSERT_NE(history, nullptr);
    history->setQuery(QStringLiteral("thursday"));

    click(*frame.sidebar().row(Pane::words));
    rest();
    EXPECT_TRUE(history.isNull());
    click(*frame.sidebar().row(Pane::history));
    rest();
    auto *again = qobject_cast<shell::HistoryView *>(frame.page());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->query(), QString());
    EXPECT_EQ(again->opened(), std::nullopt);
}

// First tries the rule alone over a table, then follows one footer through changes of the state
// while its window stays open.
TEST_F(SettingsViewTest, ReadyNeedsAnEngineThatSaysSoAndBothGrants)
{
    struct Case {
        const char *name;
        std::optional<bool> engineReady; // none: the engine has not answered yet
        bool microphone;
        bool accessibility;
        bool ready;
    };
    const std::vector<Case> cases{
        {"ready", true, true, true, true},
        {"before the engine's first answer", std::nullopt, true, true, false},
        {"engine loading", false, true, true, false},
        {"no microphone", true, false, true, false},
        {"no accessibility", true, true, false, false},
        {"nothing", std::nullopt, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<EngineStatus> status;
        // An engine that has not answered gives an empty status, which is a different input from
        // one that answers "not ready"; both must count as not ready.
        if (c.engineReady) {
            status.emplace();
            status->ready = *c.engineReady;
        }
        // The third permission is false in every row, the ready one included, so it has no say in
        // readiness.
        EXPECT_EQ(ReadinessFooter::isReady(status, Permissions{c.microphone, c.accessibility, false}), c.ready);
    }

    // The footer follows the state.
    setTrigger(Trigger::rightOptionHold);
    SettingsView &frame = makeView();
    ReadinessFooter &footer = frame.sidebar().footer();
    // Checks the text, the key and the orb together, since they must change as one. The traces at
    // the calls tell which step failed, as a failure itself is reported from inside this function.
    const auto expectReady = [&footer](bool ready) {
        EXPECT_EQ(footer.text(), ready ? QStringLiteral("Ready") : QStringLiteral("Needs a look"));
        EXPECT_EQ(footer.keycap().isVisible(), ready);
        EXPECT_EQ(footer.orb().mood(), ready ? ui::AuraMood::Calm : ui::AuraMood::Attention);
        EXPECT_EQ(footer.orb().frozenAt(), std::optional<double>(0.0)) << "drawn still";
        EXPECT_FALSE(footer.orb().isAnimating());
    };
    // These flags belong to the fakes; the state learns of them when its permissions are
    // refreshed.
    state->trusted = state->microphone = true;
    (*state)->refreshPermissions();
    {
        SCOPED_TRACE("both grants, no answer from the engine yet");
        expectReady(false);
    }
    receiveStatus(true);
    {
        SCOPED_TRACE("ready");
        expectReady(true);
        EXPECT_EQ(footer.keycap().label(), QStringLiteral("right Alt"));
        // QRect::right() is the last pixel inside, not the edge: from x 10 with a width of 5 it
        // gives 14, so 1 is added to reach the edge at 15.
        EXPECT_EQ(footer.keycap().geometry().right() + 1, footer.width() - ReadinessFooter::kSideInset);
    }
    // The trigger changes while the footer is on screen, and the key must follow without a new
    // view.
    setTrigger(Trigger::controlOptionD);
    EXPECT_EQ(footer.keycap().label(), Trigger::controlOptionD.key());
    // Only the microphone goes; the engine still says it is ready, so this one grant is enough to
    // turn the footer.
    state->microphone = false;
    (*state)->refreshPermissions();
    {
        SCOPED_TRACE("the microphone taken away");
        expectReady(false);
    }
    // The footer lies at the bottom of the sidebar.
    EXPECT_EQ(footer.geometry().bottom() + 1, frame.sidebar().height() - Sidebar::kBottomInset);
}

// Follows the badge from no candidates to twelve and back to none, and looks at each of the other
// rows as well.
TEST_F(SettingsViewTest, TheBadgeCountsTheNotedWordsOnTheYourWordsRowOnly)
{
    SettingsView &frame = makeView();
    Sidebar &sidebar = frame.sidebar();
    for (const Pane pane : kAllPanes)
        EXPECT_EQ(sidebar.row(pane)->badge(), nullptr) << paneTitle(pane).toStdString();

    receiveCandidates(12);
    for (const Pane pane : kAllPanes) {
        SCOPED_TRACE(paneTitle(pane).toStdString());
        CountBadge *badge = sidebar.row(pane)->badge();
        if (pane != Pane::words) {
            EXPECT_EQ(badge, nullptr);
            continue;
        }
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), QStringLiteral("12"));
        EXPECT_EQ(badge->toolTip(), QStringLiteral("Words noted once: correct them once more and they're learned"));
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->height(), CountBadge::kHeight);
        EXPECT_EQ(badge->geometry().right() + 1, sidebar.row(pane)->width() - SidebarRow::kInset);
        // The title has to end before the badge begins, or a long title would run under it.
        EXPECT_LE(sidebar.row(pane)->titleRect().right(), badge->x());
        // White digits on the ember capsule.
        const QImage picture = render(*badge);
        // Three pixels in at half height is inside the capsule but left of the digits, so the
        // plain ember shows there.
        EXPECT_TRUE(looksLike(picture.pixelColor(3, badge->height() / 2), ui::Palette::ember.resolve(false), 8));
        // Thin, smoothed digits seldom reach pure white. The pixel least like the ember is
        // therefore taken, and compared with a wide tolerance of 40; the cut edges keep the
        // capsule's rounded corners out of the search.
        EXPECT_TRUE(
            looksLike(farthestFrom(picture, picture.rect().adjusted(6, 3, -6, -3), ui::Palette::ember.resolve(false)),
                      Qt::white, 40));
    }

    receiveCandidates(0);
    // A count of zero takes the badge away instead of showing a 0.
    EXPECT_EQ(sidebar.row(Pane::words)->badge(), nullptr);
}

// Enter and leave can reach two neighbouring rows in the wrong order. A row that is left may clear
// the hover only if it is still the one named, or the late leave would put out the new row's wash.
TEST_F(SettingsViewTest, LeavingARowClearsTheHoverOnlyWhileItStillNamesThatRow)
{
    SettingsView &frame = makeView();
    Sidebar &sidebar = frame.sidebar();
    SidebarRow &history = *sidebar.row(Pane::history);
    SidebarRow &words = *sidebar.row(Pane::words);
    EXPECT_EQ(sidebar.hovered(), std::nullopt);

    pointerEnter(history);
    EXPECT_EQ(sidebar.hovered(), Pane::history);
    // A quick move: the next row is entered before the first one hears the pointer leave.
    pointerEnter(words);
    pointerLeave(history);
    EXPECT_EQ(sidebar.hovered(), Pane::words);
    // The hover level moves over time, so a second passes before the end values are compared.
    advance(1);
    EXPECT_DOUBLE_EQ(history.hoverLevel(), 0.0);
    EXPECT_DOUBLE_EQ(words.hoverLevel(), 1.0);

    // The wash: the ink at 4 % over the raised colour, on the hovered row only.
    const QImage picture = render(sidebar);
    // Four pixels in from the left edge, at half height, lies on the row's ground and not on its
    // symbol or title.
    const QPoint inWords = words.geometry().topLeft() + QPoint(4, words.height() / 2);
    const QPoint inHistory = history.geometry().topLeft() + QPoint(4, history.height() / 2);
    const QColor raised = ui::Palette::raised.resolve(false);
    // Four parts ink to 96 parts raised: a channel of 250 under an ink of 50 would become 242. So
    // small a step needs the default tolerance to be fine enough, which the check on the History
    // row sets against it.
    EXPECT_TRUE(looksLike(picture.pixelColor(inWords), blend(raised, ui::Palette::ink.resolve(false), 0.04)));
    EXPECT_TRUE(looksLike(picture.pixelColor(inHistory), raised));

    pointerLeave(words);
    EXPECT_EQ(sidebar.hovered(), std::nullopt);
    advance(1);
    EXPECT_DOUBLE_EQ(words.hoverLevel(), 0.0);
}

// The three panes stand for the three kinds of page: a settings pane under the frame's header,
// Commands in the scrolling column, and History, which fills the area by itself.
TEST_F(SettingsViewTest, TheCanvasAndTheRaisedSidebarShowInBothLooks)
{
    SettingsView &frame = makeView();
    for (const Pane pane : {Pane::general, Pane::commands, Pane::history}) {
        frame.go(pane);
        rest();
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(paneTitle(pane).toStdString() + (dark ? " at night" : " by day"));
            // The look is one switch for the whole process. It is set back to day after each pane,
            // so the following tests start from there.
            ui::ThemeMode::setSystemDark(dark);
            const QImage picture = render(frame);
            // Above the page (its scroll area and column draw nothing of their own), in the
            // sidebar's empty room, and its hairline.
            EXPECT_TRUE(looksLike(picture.pixelColor(600, 20), ui::Palette::canvas.resolve(dark)));
            EXPECT_TRUE(looksLike(picture.pixelColor(120, 520), ui::Palette::raised.resolve(dark)));
            // The hairline is the sidebar's last column of pixels and may differ from the ground
            // only faintly, so the tolerance here is 0.
            EXPECT_FALSE(looksLike(picture.pixelColor(Sidebar::kWidth - 1, 520), ui::Palette::raised.resolve(dark), 0));
        }
        ui::ThemeMode::setSystemDark(false);
    }
}

// Checks the limit on the frame alone and then through a window that holds it, where the layout
// has to pass the limit on.
TEST_F(SettingsViewTest, TheContentNeverLaysOutSmallerThan980By660)
{
    SettingsView &frame = makeView();
    EXPECT_EQ(frame.minimumSize(), QSize(980, 660));
    frame.resize(600, 400);
    EXPECT_EQ(frame.size(), QSize(980, 660));
    // The two parts fill the frame exactly: 244 for the sidebar and 736 for the page make 980.
    EXPECT_EQ(frame.sidebar().geometry(), QRect(0, 0, 244, 660));
    EXPECT_EQ(frame.pageArea().geometry(), QRect(244, 0, 736, 660));

    // Held in a window, as the scene holds it: the window cannot be made smaller either, and a
    // larger window gives the room to the page.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Margins would be added to the window's smallest size, which is expected to equal the frame's
    // own.
    layout->setContentsMargins(0, 0, 0, 0);
    // This view belongs to the window once it is in the layout, not to the fixture. It ends with
    // the window when the test returns, before TearDown() takes its sources away.
    auto *content = new SettingsView(sources());
    layout->addWidget(content);
    window.show();
    window.resize(500, 300);
    settle();
    EXPECT_EQ(window.size(), QSize(980, 660));
    window.resize(1280, 800);
    settle();
    EXPECT_EQ(content->sidebar().width(), 244);
    // The sidebar keeps its 244, so the page gets 1280 less 244, which is 1036.
    EXPECT_EQ(content->pageArea().geometry(), QRect(244, 0, 1036, 800));
}

// Follows one registered page from the moment it is added, through leaving and coming back, to
// registrations the frame must turn down.
TEST_F(SettingsViewTest, ARegisteredPageStandsUnderItsHeaderAndIsBuiltAtEachSelection)
{
    SettingsView &frame = makeView();
    frame.go(Pane::general);
    rest();
    EXPECT_EQ(frame.page(), nullptr);
    ASSERT_NE(frame.header(), nullptr);

    // Registered while its pane is shown, the page comes at once.
    QWidget *madeWith = nullptr;
    frame.registerPage(Pane::general, [&madeWith](QWidget *parent) {
        madeWith = parent;
        return labelPage(QStringLiteral("general"), parent);
    });
    QPointer<QWidget> first = frame.page();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(first.data())->text(), QStringLiteral("general"));
    EXPECT_EQ(first->parentWidget(), madeWith);
    const QMargins shadow = ui::Card::shadowMargins();
    const QRect header = frame.header()->geometry();
    // The page starts 30 below the header's edge, and bottom() is the header's last pixel row:
    // from y 46 with a height of 50 it is 95, and the page starts at 126.
    EXPECT_EQ(first->geometry().topLeft(), QPoint(PageColumn::kSide - shadow.left(), header.bottom() + 1 + 30));
    EXPECT_EQ(first->width(), header.width() + shadow.left() + shadow.right());

    // No rest() in between: the first page must be replaced even when its pane is chosen again
    // during the transition.
    frame.go(Pane::model);
    frame.go(Pane::general);
    rest();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(frame.page(), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(frame.page())->text(), QStringLiteral("general"));

    // Refused: a second page for the pane, a content pane's, and none at all.
    frame.registerPage(Pane::general, [](QWidget *parent) { return labelPage(QStringLiteral("again"), parent); });
    frame.registerPage(Pane::home, [](QWidget *parent) { return labelPage(QStringLiteral("home"), parent); });
    frame.registerPage(Pane::model, {});
    // A page is built when its pane is selected, so each pane is visited again to see what the
    // refused calls left behind: Home's own view, Model with its header alone, and the first page
    // for General.
    frame.go(Pane::home);
    rest();
    EXPECT_NE(qobject_cast<shell::HomePane *>(frame.page()), nullptr);
    frame.go(Pane::model);
    rest();
    EXPECT_EQ(frame.page(), nullptr);
    frame.go(Pane::general);
    rest();
    EXPECT_EQ(qobject_cast<QLabel *>(frame.page())->text(), QStringLiteral("general"));
}

// Holds the engine's answers so that the page which asked is deleted before they come. The late
// answers must not disturb the page now shown, while the vocabulary still takes its own.
TEST_F(SettingsViewTest, AnAnswerForAPageAlreadyLeftTouchesNothing)
{
    engine.reset(); // its socket file goes with it
    engine = makeEngine(true);
    engine->reply(QStringLiteral("accuracy"), R"({"ok":true,"weeks":[6.0,5.0,4.0]})");
    engine->reply(QStringLiteral("term_candidates"), candidatesReply(3));
    SettingsView &frame = makeView();
    frame.go(Pane::words);
    QPointer<QWidget> words = frame.page();
    ASSERT_NE(words, nullptr);
    // Your words asks for its proof and the vocabulary as it comes on screen.
    ASSERT_TRUE(waitUntil([&] {
        return engine->count(QStringLiteral("accuracy")) >= 1 && engine->count(QStringLiteral("aes_status")) >= 1;
    }));

    // The user moves on before the engine answers; the page is gone.
    frame.go(Pane::commands);
    // The deletion is sent without moving the clock, so the page is gone while its picture is
    // still fading and the answers are still held.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(words.isNull());
    const QPointer<QWidget> commands = frame.page();

    engine->release();
    ASSERT_TRUE(waitUntil([&] {
        return engine->answered(QStringLiteral("accuracy")) >= 1 && engine->answered(QStringLiteral("aes_status")) >= 1;
    }));
    // The workers finish first, then rest() runs what they handed back to this thread; a callback
    // that still used the deleted page would do so here.
    waitForPools();
    rest();
    EXPECT_EQ(frame.page(), commands.data());
    EXPECT_EQ((*state)->mainPane(), Pane::commands);
    // The vocabulary, which outlives the page, took its answer.
    EXPECT_TRUE(waitUntil([&] { return vocabulary->termCandidates().size() == 3; }));
    // The badge hears of the candidates from the vocabulary, so it shows them although Your words
    // is no longer open.
    EXPECT_EQ(frame.sidebar().row(Pane::words)->badge()->text(), QStringLiteral("3"));
}

} // namespace
} // namespace ravlo::settings
