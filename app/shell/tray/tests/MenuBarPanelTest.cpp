// The tray panel's window over a state on fakes: a new view at each showing, its place at the
// icon or the pointer, the history watch and the dictionary refresh of each showing, the view
// following the state, and the actions carried out on the state.

#include "TrayFixtures.h"

#include <shell/tray/MenuBarPanel.h>
#include <shell/tray/MenuBarView.h>
#include <shell/tray/PanelPlacement.h>
#include <shell/tray/RecentRow.h>
#include <ui/testing/UiTest.h>

#include <clipboard/fake/FakeClipboard.h>
#include <screens/fake/FakeScreens.h>
#include <testing/WaitUntil.h>

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using Action = MenuBarView::Action;

// Drives the real panel over faked screens, clipboard and dictionary. A test shows it, emits one
// of its view's actions, then reads the outcome from the state, from the counters on the fakes or
// from the scenes in `opened`.
class MenuBarPanelTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The second rectangle leaves out the top 28 pixels. The default icon covers y 2 to 25, so
        // it lies inside that strip.
        screens.setScreens(
            {FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772))});
        // The middle of the screen, far from the icon, so a panel placed by the pointer lands
        // elsewhere than one placed by the icon.
        screens.setPointer(QPoint(640, 400));
        state = std::make_unique<testing::TrayState>(clock);
        (*state)->refreshPermissions();
        panel = std::make_unique<MenuBarPanel>(**state, words, clipboard, screens,
                                               [this](const QString &scene) { opened << scene; });
    }

    // The panel goes first: destroyed while shown, it gives its history watch back to the state,
    // so the state must still be alive then.
    void TearDown() override
    {
        panel.reset();
        state.reset();
        UiTest::TearDown();
    }

    // Passing `std::nullopt` stands for a tray icon whose place is unknown; the panel then has
    // only the pointer to go by.
    void showPanel(std::optional<QRect> icon = QRect(900, 2, 24, 24))
    {
        panel->showAt(icon);
        settle();
    }

    // Emits the view's signal directly, without a button, so an action can be tried even when its
    // button is not showing. The panel has no view before its first showing, so call showPanel()
    // first.
    void ask(Action action) { emit panel->view()->actionRequested(action); }

    FakeScreens screens;
    FakeClipboard clipboard;
    testing::FakeLearnedWords words;
    std::unique_ptr<testing::TrayState> state;
    std::unique_ptr<MenuBarPanel> panel;
    QStringList opened; // the scenes the fallback opened
};

TEST_F(MenuBarPanelTest, APopupWindowPlacedAtTheIconOrThePointer)
{
    // Building the panel makes no view; the first showing does.
    EXPECT_EQ(panel->view(), nullptr);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));

    const QRect icon(900, 2, 24, 24);
    showPanel(icon);
    ASSERT_NE(panel->view(), nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), panel->view()->size());
    EXPECT_EQ(panel->width(), MenuBarView::kWidth);
    EXPECT_EQ(panel->pos(), PanelPlacement::place(panel->size(), icon, screens.pointer(), screens.screens()));
    // The icon's top 2 plus its height 24 gives 26, the first row below it. This pins the distance
    // in figures, where the check above only compares with what place() itself returns.
    EXPECT_EQ(panel->y(), 26 + PanelPlacement::kGap);
    panel->hide();

    showPanel(std::nullopt);
    EXPECT_EQ(panel->pos(), PanelPlacement::place(panel->size(), std::nullopt, screens.pointer(), screens.screens()));

    // The panel follows the view's height, from the same anchor.
    const int before = panel->height();
    (*state)->setHistory(testing::entries(3, QDateTime::currentDateTime()));
    // The panel's size is read only after this, so it need not change within setHistory() itself.
    settle();
    EXPECT_GT(panel->height(), before);
    EXPECT_EQ(panel->size(), panel->view()->size());
    // The expected place is worked out again from the new size, so a panel that grew but kept its
    // old position would fail wherever the two differ.
    EXPECT_EQ(panel->pos(), PanelPlacement::place(panel->size(), std::nullopt, screens.pointer(), screens.screens()));
}

// A press outside closes the panel; one on the tray icon must not reach the icon as well,
// which would open the panel again at once.
TEST_F(MenuBarPanelTest, APressOnTheIconClosesThePanelWithoutReachingTheIcon)
{
    const QRect icon(900, 2, 24, 24);
    // Sends the press straight to the panel, with a local position that may lie outside its
    // rectangle. That is how Qt delivers outside presses to an open popup, which holds the mouse
    // grab.
    const auto pressAt = [this](QPoint global) {
        const QPointF local = panel->mapFromGlobal(QPointF(global));
        QMouseEvent press(QEvent::MouseButtonPress, local, local, QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(panel.get(), &press);
        settle();
    };
    showPanel(icon);
    pressAt(icon.center());
    EXPECT_FALSE(panel->isVisible());
    // Qt normally replays the press that closed a popup to the widget underneath; this attribute
    // stops that.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_NoMouseReplay));

    showPanel(icon);
    // The attribute stays on a widget until it is cleared, so a new showing must clear it.
    // Otherwise the next press elsewhere would be swallowed too.
    EXPECT_FALSE(panel->testAttribute(Qt::WA_NoMouseReplay));
    pressAt(QPoint(100, 600)); // elsewhere: the press goes on to what lies there
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->testAttribute(Qt::WA_NoMouseReplay));
}

TEST_F(MenuBarPanelTest, WhileShownItWatchesTheHistoryAndEachShowingRefreshesTheDictionaryOnce)
{
    (*state)->watchHistory(); // another view watches too
    // Starting from one foreign watcher shows that the panel gives back only its own watch: the
    // count goes 1, 2, 1 and never to 0.
    const int watchers = (*state)->historyWatchers();
    ASSERT_EQ(watchers, 1);

    showPanel();
    EXPECT_EQ((*state)->historyWatchers(), watchers + 1);
    EXPECT_TRUE(panel->isWatchingHistory());
    EXPECT_EQ(words.refreshes, 1);
    showPanel(); // already shown: placed again, nothing counted twice
    (*state)->setHistory(testing::entries(2, QDateTime::currentDateTime()));
    settle();
    EXPECT_EQ((*state)->historyWatchers(), watchers + 1);
    EXPECT_EQ(words.refreshes, 1);

    panel->hide();
    EXPECT_EQ((*state)->historyWatchers(), watchers);
    panel->hide();
    EXPECT_EQ((*state)->historyWatchers(), watchers) << "a second hide takes nothing more";

    // A showing after a hide counts as a new one, so the refreshes go from 1 to 2, while the
    // repeated showing above left them at 1.
    showPanel();
    EXPECT_EQ(words.refreshes, 2);
    EXPECT_EQ((*state)->historyWatchers(), watchers + 1);
    // No hide() comes before this, so the destructor itself has to give the watch back.
    panel.reset(); // destroyed while shown
    EXPECT_EQ((*state)->historyWatchers(), watchers);
}

TEST_F(MenuBarPanelTest, EachShowingBuildsTheViewAfreshWithNoRowOpen)
{
    (*state)->setHistory(testing::entries(3, QDateTime::currentDateTime()));
    showPanel();
    panel->view()->toggle(QStringLiteral("u1"));
    ASSERT_EQ(panel->view()->opened(), QStringLiteral("u1"));
    panel->hide();
    showPanel();
    EXPECT_EQ(panel->view()->opened(), std::nullopt);
    for (RecentRow *row : panel->view()->rows())
        EXPECT_FALSE(row->isOpen());
}

TEST_F(MenuBarPanelTest, TheViewFollowsTheState)
{
    showPanel();
    EXPECT_EQ(panel->view()->look().title, QStringLiteral("Starting")); // no engine has answered
    // From here on no settle() stands between a change and its check: the look must be up to date
    // by the time the setter returns.
    state->account().setState(AccountState::State::checking);
    EXPECT_EQ(panel->view()->look().title, QStringLiteral("Signed out"));
    state->account().setState(AccountState::State::signedIn);
    (*state)->setStrellState(StrellState::listening());
    EXPECT_EQ(panel->view()->look().title, QStringLiteral("Listening"));
    (*state)->setStrellState(StrellState::idle());

    words.setDictionary(DictionaryReply{{testing::term("kay", "Kay", true)}, 1});
    ASSERT_TRUE(panel->view()->look().learned.has_value());
    EXPECT_EQ(panel->view()->look().learned->terms, QStringLiteral("Kay"));

    // Setting the flag on the fake tells nobody; refreshPermissions() makes the state read it.
    // With just the microphone missing, only the middle flag of the card is set.
    state->microphone = false;
    (*state)->refreshPermissions();
    EXPECT_EQ(panel->view()->look().permissionCard, (MenuBarLook::PermissionCard{false, true, false}));

    (*state)->setAppModelResident(true);
    EXPECT_TRUE(panel->view()->look().freeModel.has_value());
}

TEST_F(MenuBarPanelTest, WindowsOpenThroughTheFallbackAndThePanelCloses)
{
    // The three actions open the same scene, so the pane is what tells them apart.
    struct Case {
        Action action;
        Pane pane; // the main window's pane afterwards
    };
    const Case cases[] = {
        {Action::history, Pane::history},
        {Action::learned, Pane::words},
        {Action::settings, Pane::general}, // from a content pane, the settings show General
    };
    for (const Case &c : cases) {
        (*state)->setMainPane(Pane::home);
        // The list and the pane are put back before each case, so a pass cannot come from what the
        // case before it left behind.
        opened.clear();
        showPanel();
        ask(c.action);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(opened, QStringList{"settings"});
        EXPECT_EQ((*state)->mainPane(), c.pane);
    }
}

TEST_F(MenuBarPanelTest, TheStateCarriesOutTheOtherActions)
{
    // An action that closes the panel is followed by a new showing, since the next check of
    // isVisible() would otherwise pass on a panel that was already hidden.
    showPanel();
    ask(Action::signIn);
    EXPECT_EQ(state->setupShown, 1);
    EXPECT_FALSE(panel->isVisible());

    showPanel();
    ask(Action::openApp);
    EXPECT_EQ(state->homeShown, 1);
    EXPECT_FALSE(panel->isVisible());

    showPanel();
    ask(Action::openAccessibilitySettings);
    EXPECT_EQ(state->settingsOpened, 1);
    EXPECT_FALSE(panel->isVisible());

    showPanel();
    int keyboard = 0;
    // Connected to the panel, not to the view: the panel passes this request on as a signal of its
    // own. The view is replaced at a new showing, so a connection to it would not last.
    QObject::connect(panel.get(), &MenuBarPanel::keyboardSettingsRequested, [&keyboard] { ++keyboard; });
    ask(Action::keyboardSettings);
    EXPECT_EQ(keyboard, 1);

    showPanel();
    ask(Action::allowAccessibility);
    EXPECT_EQ(state->accessibilityPrompts, 1);
    EXPECT_TRUE(panel->isVisible()) << "the card goes by itself once the grant is there";

    // The panel is still open from the step before. The trigger changes in the state's settings,
    // and the hint in the same view's look follows.
    ask(Action::useRightAlt);
    EXPECT_EQ((*state)->settings().trigger, Trigger::rightOptionHold);
    EXPECT_EQ(panel->view()->look().emptyHint, QStringLiteral("Hold right Alt anywhere and start speaking."));

    ask(Action::quit);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(MenuBarPanelTest, AllowMicrophoneAsksTheMicrophoneAgainAndTheCardFollows)
{
    state->microphone = false;
    (*state)->refreshPermissions();
    showPanel();
    ASSERT_EQ(panel->view()->look().permissionCard, (MenuBarLook::PermissionCard{false, true, false}));
    // Taken as a baseline because the permissions were already refreshed in SetUp() and again
    // above.
    const int queries = state->microphoneQueries;

    // Flipped before the action is asked for, because the action makes the state query the fake
    // once more and take over what it finds.
    state->microphone = true; // the user allowed it
    ask(Action::allowMicrophone);
    EXPECT_EQ(state->microphoneQueries, queries + 1);
    EXPECT_TRUE((*state)->permissionsGranted().microphone);
    EXPECT_EQ(panel->view()->look().permissionCard, std::nullopt);
}

TEST_F(MenuBarPanelTest, FreeReleasesTheModelAndTheButtonGoes)
{
    (*state)->setAppModelResident(true);
    showPanel();
    ASSERT_TRUE(panel->view()->look().freeModel.has_value());
    ask(Action::freeModel);
    // The release may finish after ask() has returned, so the state is polled, for at most 30
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return !(*state)->appModelResident(); }, std::chrono::seconds(30)));
    EXPECT_EQ(panel->view()->look().freeModel, std::nullopt);
    EXPECT_TRUE(panel->isVisible()) << "the panel stays usable";
}

} // namespace
} // namespace ravlo::shell
