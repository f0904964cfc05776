// The application's windows by scene id and its two commands, on a state object over fakes and
// two scripted screens: one window per id, made once, brought back and to the front when asked
// again; "Settings…" and its Ctrl+, in each window; "Open RAVLO".

#include <shell/windows/AppCommands.h>
#include <shell/windows/Scenes.h>
#include <shell/windows/WindowPlacement.h>

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <screens/fake/FakeScreens.h>
#include <testing/WaitUntil.h>
#include <ui/testing/UiTest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ravlo::shell {
namespace {

// Runs a real AppState over fakes, with two side-by-side screens and two registered scenes. The
// commands stay unmade until a test calls makeCommands(), so a test can open windows before or
// after the actions exist.
class ScenesTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        // HDMI-1 starts where eDP-1 ends, at x = 1280, and offers 1040 of its 1080 rows to
        // windows. The difference matters for the vertical position expected on that screen.
        screens.setScreens(
            {FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800)),
             FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040))});
        // The pointer starts on eDP-1. A 980 × 660 window then lands at (150, 22): 300 spare
        // columns halve to 150, and 140 spare rows halve to 70, less 6% of 800, which is 48.
        screens.setPointer(QPoint(640, 400));
        scenes = std::make_unique<Scenes>(screens);
        scenes->registerScene(QStringLiteral("settings"), labelled("main", settingsMade));
        scenes->registerScene(QStringLiteral("about"), labelled("about", aboutMade));
    }
    void TearDown() override
    {
        // The commands refer to both the scenes and the state, so they go first. The scenes take
        // their windows with them before the base fixture is torn down.
        commands.reset();
        scenes.reset();
        state.reset();
        UiTest::TearDown();
    }

    // Content that counts how often it was made.
    static Scenes::Factory labelled(const char *text, int &made)
    {
        // The counter is captured by reference and must live as long as the factory can be called.
        // The minimum size gives the label's window a size hint to follow.
        return [text, &made] {
            ++made;
            auto label = std::make_unique<QLabel>(QString::fromLatin1(text));
            label->setMinimumSize(320, 200);
            return std::unique_ptr<QWidget>(std::move(label));
        };
    }
    static QString contentText(QWidget *window)
    {
        // Searches the window's children for the label; a null window or one without a label gives
        // an empty text.
        const auto *label = window ? window->findChild<QLabel *>() : nullptr;
        return label ? label->text() : QString();
    }
    static bool active(QWidget *window) { return QApplication::activeWindow() == window; }

    // Needs the state and scenes from SetUp(). Making the commands also adds the settings action
    // to the windows already open.
    AppCommands &makeCommands()
    {
        commands = std::make_unique<AppCommands>(*state, *scenes);
        return *commands;
    }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    // Declared before the scenes, which keep a reference to it, so it is destroyed after them.
    FakeScreens screens;
    std::unique_ptr<Scenes> scenes;
    std::unique_ptr<AppCommands> commands;
    // The registered factories count into these two, so a test can tell a reused window from a
    // rebuilt one.
    int settingsMade = 0;
    int aboutMade = 0;
};

TEST_F(ScenesTest, OneWindowPerIdMadeAtTheFirstOpen)
{
    EXPECT_EQ(scenes->window(QStringLiteral("settings")), nullptr) << "nothing opens at launch";
    EXPECT_EQ(settingsMade, 0);

    scenes->open(QStringLiteral("settings"));
    QWidget *main = scenes->window(QStringLiteral("settings"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isWindow());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("RAVLO"));
    // The main window ignores its content's 320 × 200 minimum and takes the fixed size.
    EXPECT_EQ(main->size(), QSize(980, 660));
    EXPECT_EQ(main->minimumSize(), QSize(980, 660));
    EXPECT_GT(main->maximumWidth(), 980) << "resizable";
    EXPECT_EQ(contentText(main), QStringLiteral("main"));
    EXPECT_FALSE(main->testAttribute(Qt::WA_QuitOnClose));
    // Centred on the screen under the pointer at its first showing (placed before the window
    // system adds its frame).
    EXPECT_EQ(main->pos(), WindowPlacement::centred(QSize(980, 660), QRect(0, 0, 1280, 800)));

    // The second open finds the stored window, so the pointer stays the same and the factory is
    // not called again.
    scenes->open(QStringLiteral("settings"));
    EXPECT_EQ(scenes->window(QStringLiteral("settings")), main);
    EXPECT_EQ(settingsMade, 1);

    scenes->open(QStringLiteral("about"));
    QWidget *about = scenes->window(QStringLiteral("about"));
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about, main);
    EXPECT_EQ(contentText(about), QStringLiteral("about"));
    EXPECT_EQ(about->size(), about->sizeHint()) << "another scene takes its content's size";
    EXPECT_EQ(about->windowTitle(), QStringLiteral("RAVLO"));
    EXPECT_EQ(aboutMade, 1);
    EXPECT_EQ(settingsMade, 1);
}

TEST_F(ScenesTest, ASecondOpenBringsTheSameWindowBackToTheFront)
{
    // This point lies on HDMI-1, so the first showing must pick that screen's available area
    // rather than the first screen in the list.
    screens.setPointer(QPoint(2000, 500));
    scenes->open(QStringLiteral("settings"));
    QWidget *main = scenes->window(QStringLiteral("settings"));
    ASSERT_NE(main, nullptr);
    // Across: 1280 + (1920 - 980) / 2 = 1750. Down: 380 spare rows halve to 190, less 6% of 1040
    // (62.4), gives 127.6, rounded down to 127.
    EXPECT_EQ(main->pos(), QPoint(1750, 127)) << "centred on the second screen, which holds the pointer";
    // Activation is granted by the window system some time after the request, so the test waits
    // instead of checking at once.
    EXPECT_TRUE(waitUntil([&] { return active(main); }));

    scenes->open(QStringLiteral("about"));
    QWidget *about = scenes->window(QStringLiteral("about"));
    EXPECT_TRUE(waitUntil([&] { return active(about); }));

    // Shown behind the other window, it comes to the front.
    scenes->open(QStringLiteral("settings"));
    EXPECT_TRUE(waitUntil([&] { return active(main); }));

    // Closed, it hides; asked again, the same window comes back where it was, in front.
    main->close();
    // close() only hides the widget, which lacks the delete-on-close attribute, so `main` stays
    // valid for the checks below.
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(scenes->window(QStringLiteral("settings")), main);
    // Back on the first screen: if the window were placed again on reopening, it would move there
    // and the position check would fail.
    screens.setPointer(QPoint(640, 400));
    scenes->open(QStringLiteral("settings"));
    EXPECT_EQ(scenes->window(QStringLiteral("settings")), main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->pos(), QPoint(1750, 127)) << "placed once, at the first showing";
    EXPECT_TRUE(waitUntil([&] { return active(main); }));
    EXPECT_EQ(settingsMade, 1);

    // Minimised, it is restored.
    main->showMinimized();
    // The minimised state has to be in place before open(), or there would be nothing to restore.
    EXPECT_TRUE(waitUntil([&] { return main->isMinimized(); }));
    scenes->open(QStringLiteral("settings"));
    // Needs no wait, since bringForward() clears the minimised flag on the widget itself before it
    // shows the window.
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(ScenesTest, AnIdWithoutContentOpensNothing)
{
    // Counting top-level widgets also catches a window that was made but not stored under its id.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    scenes->open(QStringLiteral("nowhere"));
    EXPECT_EQ(scenes->window(QStringLiteral("nowhere")), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);

    // Neither a second registration of an id nor one without content changes anything.
    int again = 0;
    // SetUp() has registered this id already, so the new factory is dropped and its counter must
    // stay at 0.
    scenes->registerScene(QStringLiteral("settings"), labelled("again", again));
    // The braces make an empty std::function. It is refused before the id is stored, so opening
    // the id ends like opening an unknown one.
    scenes->registerScene(QStringLiteral("empty"), {});
    scenes->open(QStringLiteral("empty"));
    EXPECT_EQ(scenes->window(QStringLiteral("empty")), nullptr);
    scenes->open(QStringLiteral("settings"));
    EXPECT_EQ(contentText(scenes->window(QStringLiteral("settings"))), QStringLiteral("main"));
    EXPECT_EQ(again, 0);
}

TEST_F(ScenesTest, TheOpenerOpensAndOutlivesTheScenesHarmlessly)
{
    // The callable is kept past scenes.reset() below, to check that it holds no plain pointer to
    // the scenes.
    const Windows::OpenScene open = scenes->opener();
    open(QStringLiteral("about"));
    ASSERT_NE(scenes->window(QStringLiteral("about")), nullptr);
    EXPECT_TRUE(scenes->window(QStringLiteral("about"))->isVisible());

    // The tray's route: Windows::show() falls back on the opener with the name's window.
    Windows::show(QStringLiteral("learned"), *state, open);
    // The name "learned" selects the words pane, and the window opened for it is the main one, not
    // one called "learned".
    EXPECT_EQ(state->mainPane(), Pane::words);
    EXPECT_NE(scenes->window(QStringLiteral("settings")), nullptr);

    scenes.reset();
    open(QStringLiteral("settings")); // nothing left to open
}

// Triggers the action from eight panes in turn: the four content panes must give way to General,
// and the four settings panes must stay.
TEST_F(ScenesTest, SettingsMovesAContentPaneToGeneralAndKeepsASettingsPane)
{
    AppCommands &app = makeCommands();
    struct Case {
        Pane from;
        Pane to;
    };
    const std::vector<Case> cases{
        {Pane::home, Pane::general},     {Pane::history, Pane::general}, {Pane::words, Pane::general},
        {Pane::commands, Pane::general}, {Pane::model, Pane::model},     {Pane::privacy, Pane::privacy},
        {Pane::general, Pane::general},  {Pane::account, Pane::account},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(paneTitle(c.from).toStdString());
        // Closing the window left by the previous case makes the visibility check prove that this
        // trigger showed it. In the first case there is no window yet.
        if (QWidget *main = scenes->window(QStringLiteral("settings")))
            main->close();
        state->setMainPane(c.from);
        // The action and its receiver share the thread, so the pane and window are already up to
        // date when trigger() returns.
        app.settings().trigger();
        EXPECT_EQ(state->mainPane(), c.to);
        QWidget *main = scenes->window(QStringLiteral("settings"));
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->isVisible());
    }
    // Eight triggers have shown one and the same window.
    EXPECT_EQ(settingsMade, 1);
    EXPECT_EQ(app.settings().text(), QStringLiteral("Settings\u2026"));
}

TEST_F(ScenesTest, CtrlCommaInAnyWindowOpensTheSettings)
{
    // The two open() calls stand on either side of makeCommands() to cover both ways a window gets
    // the action: the loop in addWindowAction() and the stored list in make().
    scenes->open(QStringLiteral("about")); // made before the commands
    AppCommands &app = makeCommands();
    scenes->open(QStringLiteral("settings")); // made after them
    for (const char *id : {"about", "settings"}) {
        SCOPED_TRACE(id);
        QWidget *window = scenes->window(QString::fromLatin1(id));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->actions().contains(&app.settings()));
    }
    EXPECT_EQ(app.settings().shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(app.settings().shortcutContext(), Qt::WindowShortcut);

    // The user's key press in the "about" window, as the window system delivers it.
    QWidget *about = scenes->window(QStringLiteral("about"));
    // With the main window hidden and the pane on Home, both checks at the end can pass only if
    // the shortcut ran.
    scenes->window(QStringLiteral("settings"))->close();
    state->setMainPane(Pane::home);
    scenes->open(QStringLiteral("about"));
    // A window shortcut matches only in the active window, so the key press has to wait for the
    // activation.
    ASSERT_TRUE(waitUntil([&] { return active(about); }));
    QTest::keyClick(about->windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(state->mainPane(), Pane::general);
    EXPECT_TRUE(scenes->window(QStringLiteral("settings"))->isVisible());
}

TEST_F(ScenesTest, OpenRAVLORunsTheStatesShowHomeOnlyOnceSet)
{
    AppCommands &app = makeCommands();
    EXPECT_EQ(app.openHome().text(), QStringLiteral("Open RAVLO"));
    // Starts from a pane other than Home, so that an unwanted switch would show.
    state->setMainPane(Pane::model);
    // No callback is set yet, so the trigger must neither change the pane nor open a window.
    app.openHome().trigger();
    EXPECT_EQ(state->mainPane(), Pane::model);
    EXPECT_EQ(scenes->window(QStringLiteral("settings")), nullptr);

    int shown = 0;
    // From here the action runs this callback, once per trigger, and what it shows is up to the
    // callback.
    state->setShowHome([&] { ++shown; });
    app.openHome().trigger();
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace ravlo::shell
