// The home window over a state on fakes: a titled, fixed-size window of the view's size that
// follows the view and stays on its screen, the view following the state, the history watch
// while shown (given back when hidden or destroyed), and actions that open other windows
// leaving it shown.

#include "TrayFixtures.h"

#include <shell/tray/HomeWindow.h>
#include <shell/tray/MenuBarView.h>
#include <ui/testing/UiTest.h>

#include <clipboard/fake/FakeClipboard.h>
#include <screens/fake/FakeScreens.h>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using Action = MenuBarView::Action;

// Each test gets a new state and window over the fakes. The window is given references to the
// state, the words, the clipboard and the screens, so all of them have to be there before it is
// made and until it is gone.
class HomeWindowTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The area starts 28 below the top and is 772 high, so it ends at 28 + 772 = 800, the
        // bottom edge of the screen.
        setScreen(QRect(0, 28, 1280, 772));
        screens.setPointer(QPoint(640, 400));
        state = std::make_unique<testing::TrayState>(clock);
        (*state)->refreshPermissions();
        window = std::make_unique<HomeWindow>(**state, words, clipboard, screens,
                                              [this](const QString &scene) { opened << scene; });
    }

    void TearDown() override
    {
        // The window goes before the state it refers to; the other way round its destructor could
        // reach a state that no longer exists.
        window.reset();
        state.reset();
        UiTest::TearDown();
    }

    void setScreen(const QRect &available)
    {
        screens.setScreens({FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), available)});
    }

    void showWindow()
    {
        window->show();
        settle();
    }

    // Emits the view's signal directly, so these tests cover the window's answer to an action and
    // not the button that would send it.
    void ask(Action action) { emit window->view()->actionRequested(action); }

    FakeScreens screens;
    FakeClipboard clipboard;
    testing::FakeLearnedWords words;
    std::unique_ptr<testing::TrayState> state;
    std::unique_ptr<HomeWindow> window;
    QStringList opened; // the scenes the fallback opened
};

TEST_F(HomeWindowTest, ATitledWindowWithACloseButtonOnlyOfTheViewsFixedSize)
{
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("RAVLO"));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    for (const Qt::WindowType absent : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                        Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint})
        EXPECT_FALSE(flags.testFlag(absent)) << std::hex << absent;
    // With this attribute off, Qt does not count the window when it decides whether the last one
    // has closed, so closing it cannot end the application.
    EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));

    // The view is there before the first showing, so that the window can be placed at its size.
    ASSERT_NE(window->view(), nullptr);
    EXPECT_EQ(window->width(), MenuBarView::kWidth);
    EXPECT_EQ(window->size(), window->view()->size());
    // Equal minimum and maximum sizes are what make the window fixed. Both have to move whenever
    // the view changes height, or the old limit would hold the window at its former size.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->maximumSize(), window->size());

    showWindow();
    const int before = window->height();
    (*state)->setHistory(testing::entries(3, QDateTime::currentDateTime()));
    settle();
    EXPECT_GT(window->height(), before);
    EXPECT_EQ(window->size(), window->view()->size());
    EXPECT_EQ(window->maximumSize(), window->size());

    MenuBarView *view = window->view();
    // Closing has to be accepted and still keep the same view object, so that a later showing
    // needs no new one.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->view(), view) << "closing only hides it";
}

// The window keeps its top-left corner while the view grows, unless its frame's bottom would
// leave the available area: then it moves up, never above the area's top.
TEST_F(HomeWindowTest, GrowingWhileShownKeepsTheWindowInsideItsScreen)
{
    struct Case {
        const char *name;
        QRect available;
        int top; // where the window's frame is shown
        // Takes the frame's height as measured after the growth, because the view's final height
        // is not known in advance.
        std::function<int(int frameHeight)> expectedTop;
    };
    // The area of the second case ends at 800: a frame 400 high shown at 500 would reach 900, so
    // its top moves to 800 - 400 = 400. In the third the area ends at 228, and a frame taller than
    // 200 would need a top above 28, so it stops at 28 and runs out at the bottom.
    const Case cases[] = {
        {"room below", QRect(0, 28, 1280, 772), 60, [](int) { return 60; }},
        {"near the bottom", QRect(0, 28, 1280, 772), 500, [](int height) { return 28 + 772 - height; }},
        {"taller than the area", QRect(0, 28, 1280, 200), 100, [](int) { return 28; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setScreen(c.available);
        (*state)->setHistory({});
        // A new window for each case, made after the history is emptied, so that it starts short
        // and takes no position or height from the case before.
        window = std::make_unique<HomeWindow>(**state, words, clipboard, screens, [](const QString &) {});
        window->move(200, c.top);
        showWindow();
        // Checks the starting place first: if showing had already moved the window, the comparison
        // after the growth would prove nothing.
        ASSERT_EQ(window->pos(), QPoint(200, c.top));
        (*state)->setHistory(testing::entries(3, QDateTime::currentDateTime()));
        settle();
        EXPECT_EQ(window->pos(), QPoint(200, c.expectedTop(window->frameGeometry().height())));
    }
}

TEST_F(HomeWindowTest, TheViewShowsTheStatesFactsAndFollowsThem)
{
    showWindow();
    EXPECT_EQ(window->view()->look().title, QStringLiteral("Starting")); // no engine has answered
    // An account still being checked is titled as signed out, and that outranks the engine's
    // missing answer. Nothing settles between a change and its check from here on, so the view has
    // to follow within the call itself.
    state->account().setState(AccountState::State::checking);
    EXPECT_EQ(window->view()->look().title, QStringLiteral("Signed out"));
    state->account().setState(AccountState::State::signedIn);
    (*state)->setStrellState(StrellState::listening());
    EXPECT_EQ(window->view()->look().title, QStringLiteral("Listening"));

    words.setDictionary(DictionaryReply{{testing::term("kay", "Kay", true)}, 1});
    ASSERT_TRUE(window->view()->look().learned.has_value());
    EXPECT_EQ(window->view()->look().learned->terms, QStringLiteral("Kay"));

    // Changing the flag is not enough: the state takes it up when its permissions are refreshed.
    state->microphone = false;
    (*state)->refreshPermissions();
    EXPECT_EQ(window->view()->look().permissionCard, (MenuBarLook::PermissionCard{false, true, false}));
}

TEST_F(HomeWindowTest, WhileShownItIsOneHistoryWatcherGivenBackWhenHiddenOrDestroyed)
{
    (*state)->watchHistory(); // another view watches too
    // Counts are compared with this baseline, which includes the other view's watch, so giving
    // back too much shows as well as giving back too little.
    const int watchers = (*state)->historyWatchers();
    EXPECT_EQ(words.refreshes, 0) << "made but not shown: nothing asked for";

    showWindow();
    EXPECT_EQ((*state)->historyWatchers(), watchers + 1);
    EXPECT_TRUE(window->isWatchingHistory());
    EXPECT_EQ(words.refreshes, 1);

    window->hide();
    EXPECT_EQ((*state)->historyWatchers(), watchers);
    // Hiding a hidden window must not release a watch again, as that would take away the other
    // view's.
    window->hide();
    EXPECT_EQ((*state)->historyWatchers(), watchers) << "a second hide takes nothing more";

    showWindow();
    EXPECT_EQ((*state)->historyWatchers(), watchers + 1);
    // Every showing asks for the dictionary again, so the second one brings the count to two.
    EXPECT_EQ(words.refreshes, 2);
    window.reset(); // destroyed while shown
    EXPECT_EQ((*state)->historyWatchers(), watchers);
}

TEST_F(HomeWindowTest, ActionsThatOpenAnotherWindowLeaveItShownAndQuitHidesIt)
{
    struct Case {
        Action action;
        std::function<bool()> done;
    };
    // History and learned words open the same scene and differ only in the pane chosen. The
    // counters are never reset, so a value of 1 also proves that no earlier action in the list
    // raised them.
    const Case cases[] = {
        {Action::history,
         [this] { return opened == QStringList{"settings"} && (*state)->mainPane() == Pane::history; }},
        {Action::learned, [this] { return opened == QStringList{"settings"} && (*state)->mainPane() == Pane::words; }},
        {Action::settings, [this] { return opened == QStringList{"settings"}; }},
        {Action::signIn, [this] { return state->setupShown == 1; }},
        {Action::openApp, [this] { return state->homeShown == 1; }},
        {Action::openAccessibilitySettings, [this] { return state->settingsOpened == 1; }},
    };
    showWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.action));
        // Emptied for each action, so that the comparison with a single "settings" sees only what
        // this action opened.
        opened.clear();
        ask(c.action);
        settle();
        EXPECT_TRUE(c.done());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isWatchingHistory());
    }

    // Quit has to hide the window and give back its watch at once: nothing settles before the
    // checks.
    ask(Action::quit);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isWatchingHistory());
}

} // namespace
} // namespace ravlo::shell
