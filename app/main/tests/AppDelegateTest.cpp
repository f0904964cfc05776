// The application's launch and its windows, on fakes: a shell that records what it is asked to
// make, the instance, tray, badge and window-manager layers as recording stand-ins, a state on
// the state's fakes, and the manual clock for every delay.

#include <main/AppDelegate.h>

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <base/Telemetry.h>
#include <core/state/AccountState.h>
#include <core/state/AppState.h>
#include <shell/presence/MenuBarHiddenNotice.h>
#include <ui/testing/UiTest.h>

#include <badge/fake/FakeTaskbarBadge.h>
#include <instance/SingleInstance.h>
#include <screens/fake/FakeScreens.h>
#include <tray/fake/FakeTrayPresence.h>
#include <wmhints/WindowManagerHints.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

// Everything the delegate asks of the world around it, in order.
using Steps = QStringList;

class RecordingShell final : public AppDelegate::Shell {
public:
    explicit RecordingShell(Steps &steps) : steps_(steps) {}

    void makeUpdater() override { steps_.append(QStringLiteral("updater")); }
    void makeHud() override { steps_.append(QStringLiteral("hud")); }
    void makeTray(std::function<QList<QAction *>(QObject *)> items) override
    {
        steps_.append(QStringLiteral("tray"));
        menuItems = std::move(items);
        // A test may clear installOpener to play a tray whose icon has not installed its opener
        // yet. Calling an empty std::function throws, hence the check.
        if (installOpener)
            installOpener();
    }
    void startState() override { steps_.append(QStringLiteral("start state")); }
    std::unique_ptr<QWidget> makeSetupContent(std::function<void()> done) override
    {
        steps_.append(QStringLiteral("setup content"));
        // The callback is kept so that a test can play the user's last setup step by calling
        // finishSetup itself.
        finishSetup = std::move(done);
        return std::make_unique<QWidget>();
    }
    std::unique_ptr<QWidget> makeHomeWindow() override
    {
        steps_.append(QStringLiteral("home window"));
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("RAVLO"));
        window->resize(360, 480);
        return window;
    }
    void quit() override { steps_.append(QStringLiteral("quit")); }
    void shutdown() override { steps_.append(QStringLiteral("shutdown")); }
    void runJourney(const QString &spec) override { steps_.append(QStringLiteral("journey ") + spec); }

    std::function<QList<QAction *>(QObject *)> menuItems;
    std::function<void()> finishSetup;
    // What showing the tray icon does to the state (the real icon installs the window opener).
    std::function<void()> installOpener;

private:
    Steps &steps_;
};

// Answers the claim as the test says, on the next turn of the event loop (never: no answer).
class ScriptedInstance final : public SingleInstance {
public:
    ScriptedInstance(Steps &steps, std::optional<Claim> answer) : steps_(steps), answer_(answer) {}
    void claim(const QString &window) override
    {
        // An empty window name is recorded as "claim()", while "--open=history" gives
        // "claim(history)".
        steps_.append(QStringLiteral("claim(%1)").arg(window));
        // The answer comes only after claim() has returned. With this object as the timer's
        // context, an instance destroyed before that turn emits nothing.
        if (answer_)
            QTimer::singleShot(0, this, [this] { emit claimed(*answer_); });
    }

private:
    Steps &steps_;
    std::optional<Claim> answer_;
};

class RecordingTelemetry final : public Telemetry {
public:
    explicit RecordingTelemetry(Steps &steps) : steps_(steps) {}
    void report(const QString &event, const QString &kind, const TelemetryProperties &) override
    {
        // Only the event and its kind are recorded, since the properties are ignored, so tests
        // cannot see a change in them here.
        steps_.append(QStringLiteral("report %1 %2").arg(event, kind));
    }
    void capture(const QString &event, const TelemetryProperties &) override
    {
        steps_.append(QStringLiteral("capture %1").arg(event));
    }
    void flush(std::function<void()> done) override
    {
        // The callback runs inside flush() itself. With flushEnds off it is dropped for good, so
        // only a time limit on the caller's side can end the wait.
        if (flushEnds)
            done();
    }
    bool flushEnds = true;

private:
    Steps &steps_;
};

// What the window manager is asked, by window title.
class RecordingHints final : public WindowManagerHints {
public:
    // A later call for the same title overwrites the earlier one, so the map holds the latest wish
    // for each window. The moved list, in contrast, keeps repeats and their order.
    void setSkipTaskbar(QWindow &window, bool skip) override { skipped[window.title()] = skip; }
    void moveToCurrentWorkspace(QWindow &window) override { moved.append(window.title()); }
    std::map<QString, bool> skipped;
    QStringList moved;
};

// A test sets the preferences, grants and tray host it needs, calls make() to build the delegate,
// then either launch() for the whole start or one of the delegate's methods directly. The state is
// built once in SetUp() and shared by every delegate a test makes, so tests that loop over cases
// must clear what the case before left behind.
class AppDelegateTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        // These closures read the fixture's fields at the moment they are called, so a test
        // changes a grant by setting the field and having the state refresh.
        fakes.components.permissions.accessibilityTrusted = [this] { return trusted; };
        fakes.components.permissions.queryMicrophone = [this](std::function<void(bool)> answer) {
            if (holdMicrophone)
                heldMicrophoneAnswer = std::move(answer);
            else
                answer(microphone);
        };
        state = std::make_unique<AppState>(clock, telemetry, std::move(fakes.components));
        // The screens stand side by side, the second starting at x = 1280. Its second rectangle is
        // 40 pixels shorter than its first, and the centring test expects its window inside the
        // shorter one.
        screens.setScreens(
            {FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800)),
             FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040))});
        // The middle of the first screen, so a window opens there unless a test moves the pointer.
        screens.setPointer(QPoint(640, 400));
        // With a host present the launch's own tray checks stay quiet. Tests of the notice take
        // the host away or present the notice directly.
        presence.setHostAvailable(true);
        shell.installOpener = [this] {
            state->setWindowOpener([this](const QString &name) { opened.append(name); });
        };
    }
    void TearDown() override
    {
        // The delegate was given the state by reference, so it goes first. Running the event loop
        // in between lets work it left queued finish while the state still exists.
        delegate.reset();
        settle();
        state.reset();
        UiTest::TearDown();
    }

    // With the defaults this is an ordinary start: no arguments, the claim won and the copy
    // installed in its proper place.
    void make(QStringList arguments = {}, std::optional<SingleInstance::Claim> claim = SingleInstance::Claim::owned,
              InstallLocation::Verdict location = InstallLocation::Verdict::installed)
    {
        auto instance = std::make_unique<ScriptedInstance>(steps, claim);
        // The raw pointers are taken before ownership moves into the delegate's parts, so tests
        // must not use them once the delegate is reset. The "this->" is needed because the local
        // variable hides the member.
        this->instance = instance.get();
        auto badgeFake = std::make_unique<FakeTaskbarBadge>();
        badge = badgeFake.get();
        auto hintsFake = std::make_unique<RecordingHints>();
        hints = hintsFake.get();
        // On a second call the new delegate is constructed while the old one still lives, and only
        // the assignment destroys the old one. Tests that need a clean break reset the delegate
        // first.
        delegate = std::make_unique<AppDelegate>(AppDelegate::Parts{
            *state, telemetry, screens, shell, std::move(instance), presence, std::move(badgeFake),
            std::move(hintsFake), std::move(arguments),
            [this, location] {
                steps.append(QStringLiteral("install check"));
                return location;
            },
            [this] {
                // The returned text is the reason the delegate reports when it quits:
                // "translocated" here ends up as "report app_self_terminated translocated".
                steps.append(QStringLiteral("move alert"));
                return QStringLiteral("translocated");
            },
            [this](const QByteArray &text) { steps.append(QStringLiteral("error ") + QString::fromUtf8(text)); }});
    }

    // Setup complete: signed in (the state's default), both grants, and the user's last step.
    void completeSetup()
    {
        // The preference is written before the grants are refreshed, so whatever reacts to the
        // refresh already sees setup as finished.
        preferences->setValue(PreferenceKey::onboarded, true);
        grant(true, true);
    }
    void showInTaskbar(bool show)
    {
        // Settings are replaced as a whole, so the current ones are copied first to keep every
        // other setting as it was.
        Settings settings = state->settings();
        settings.showInDock = show;
        state->setSettings(settings);
    }
    void grant(bool withMicrophone, bool withAccessibility)
    {
        // Both fields must be set before the refresh, which reads them through the closures from
        // SetUp(). While holdMicrophone is set, the microphone's answer still waits.
        microphone = withMicrophone;
        trusted = withAccessibility;
        state->refreshPermissions();
    }

    // The launch, with the event loop run until it has nothing left to do now.
    void launch()
    {
        delegate->launch();
        settle();
    }

    QStringList menuTitles()
    {
        QObject parent;
        QStringList titles;
        // The menu is asked for afresh on every call, so the titles reflect the setup at that
        // moment. They are copied out before the local parent goes.
        for (QAction *item : delegate->menuItems(&parent))
            titles.append(item->isSeparator() ? QStringLiteral("—") : item->text());
        return titles;
    }
    void choose(const QString &title)
    {
        QObject parent;
        // Items are matched by their exact text, ellipsis included. A title that is not in the
        // menu triggers nothing and does not fail the test by itself.
        for (QAction *item : delegate->menuItems(&parent))
            if (item->text() == title)
                item->trigger();
        // The event loop runs while the items' parent is still in scope, so work queued by the
        // chosen item can finish.
        settle();
    }

    QTemporaryDir folder;
    // Declared before telemetry and shell, which bind a reference to it when they are initialised;
    // members are initialised in the order of declaration.
    Steps steps;
    RecordingTelemetry telemetry{steps};
    RecordingShell shell{steps};
    // Must outlive the state, whose fake components hold a plain pointer to it. Declared first, it
    // is destroyed later.
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    FakeScreens screens;
    FakeTrayPresence presence;
    // Like badge and hints below, this points into the current delegate's parts and is replaced by
    // each make().
    ScriptedInstance *instance = nullptr;
    FakeTaskbarBadge *badge = nullptr;
    RecordingHints *hints = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    // The names passed to the window opener, in order. It stays empty while no opener is
    // installed, whatever windows the delegate opens itself.
    QStringList opened;
    // Both grants start out missing, so setup is incomplete until a test calls completeSetup() or
    // grant().
    bool trusted = false;
    bool microphone = false;
    // While set, the microphone's answer waits in heldMicrophoneAnswer, as the sound server's does.
    bool holdMicrophone = false;
    std::function<void(bool)> heldMicrophoneAnswer;
};

TEST_F(AppDelegateTest, TheLaunchRunsItsStepsInOrderAndRoutesAfterTheDelay)
{
    completeSetup();
    make();
    launch();
    // The whole list is compared, so an extra step such as a quit or a second claim fails the test
    // as well as a missing one.
    EXPECT_EQ(steps, (Steps{"claim()", "updater", "install check", "hud", "tray", "start state"}));
    EXPECT_EQ(delegate->taskbarShown(), std::optional<bool>(true)) << "the preference is applied before the check";

    // The sign-in watch's first delivery and the routing 0.9 s later each start a tray check;
    // with a tray host, neither shows anything.
    advance(0.9);
    // At 20.9 s in all, both looks of each tray check are past: 4 s and 12 s for the one started
    // at launch, 4.9 s and 12.9 s for the one started by the routing.
    advance(20);
    EXPECT_EQ(steps, (Steps{"claim()", "updater", "install check", "hud", "tray", "start state"}));
    EXPECT_EQ(delegate->hiddenIconNotice(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AppDelegateTest, ASecondCopyHandsOverAndQuitsWithoutStartingItsState)
{
    struct Case {
        const char *name;
        bool flushEnds;
        double quitsAfter; // seconds on the clock
    };
    for (const Case &c : {Case{"flush ends", true, 0}, Case{"flush never ends", false, 3}}) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture, so the second case would otherwise still contain the
        // first one's "quit".
        steps.clear();
        telemetry.flushEnds = c.flushEnds;
        make({QStringLiteral("--open=history")}, SingleInstance::Claim::handedOver);
        launch();
        if (c.quitsAfter > 0) {
            EXPECT_FALSE(steps.contains(QStringLiteral("quit")));
            // The clock stops at 2.99 s, where the copy must still be waiting, and the next 0.01 s
            // reaches the limit of 3 s.
            advance(c.quitsAfter - 0.01);
            EXPECT_FALSE(steps.contains(QStringLiteral("quit"))) << "waits for the analytics up to 3 s";
            advance(0.01);
        }
        EXPECT_EQ(steps, (Steps{"claim(history)", "report app_self_terminated second_instance", "quit"}));
        // The signal is invoked by hand because the test's application does not really quit. The
        // direct connection runs the handlers before the next line.
        QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
        EXPECT_FALSE(steps.contains(QStringLiteral("shutdown"))) << "a state never started is not shut down";
        // Without this the first case's delegate would still be alive while the second one is
        // made.
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, AClaimTheBusNeverAnswersLetsTheCopyRunAlone)
{
    completeSetup();
    make({}, std::nullopt);
    launch();
    // Nothing after the claim may run while the answer is open, since another copy might still
    // take over.
    EXPECT_EQ(steps, (Steps{"claim()"}));
    advance(std::chrono::duration<double>(AppDelegate::kClaimWait).count());
    EXPECT_EQ(steps, (Steps{"claim()", "updater", "install check", "hud", "tray", "start state"}));
}

TEST_F(AppDelegateTest, ACopyInTheWrongPlaceShowsItsAlertWithATaskbarEntryAndQuits)
{
    // With the setting off beforehand, the entry seen at the end must come from the alert and not
    // from the preference.
    showInTaskbar(false);
    make({}, SingleInstance::Claim::owned, InstallLocation::Verdict::translocated);
    launch();
    // The launch stops at the failed check: no HUD or tray is made, and the state is not started.
    EXPECT_EQ(steps, (Steps{"claim()", "updater", "install check", "move alert",
                            "report app_self_terminated translocated", "quit"}));
    EXPECT_EQ(delegate->taskbarShown(), std::optional<bool>(true));
}

TEST_F(AppDelegateTest, JourneyModeClaimsNothingKeepsOutOfTheTaskbarAndNeverRoutes)
{
    make({QStringLiteral("--rv-journey"), QStringLiteral("journey.json"), QStringLiteral("--rv-home"),
          folder.path()});
    launch();
    // Compared with an ordinary launch, both the claim and the install check are missing, and the
    // journey begins only after the state has started.
    EXPECT_EQ(steps, (Steps{"updater", "hud", "tray", "start state", "journey journey.json"}));
    EXPECT_EQ(delegate->taskbarShown(), std::optional<bool>(false));
    advance(20);
    bool ran = false;
    // Setup is incomplete here, which would normally present the setup window. In journey mode the
    // action is not run and no window takes its place.
    delegate->afterSetup([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(delegate->setupWindow(), nullptr) << "setup is incomplete, yet no window opens by itself";
    EXPECT_EQ(delegate->hiddenIconNotice(), nullptr);
}

// Without a journey home the launch refuses before anything starts; with one named but no file,
// the journey mode holds and no journey runs.
TEST_F(AppDelegateTest, AJourneyWithoutAHomeIsRefusedBeforeAnythingStarts)
{
    // A value inherited from the environment would count as a journey home and hide the refusal.
    qunsetenv("RAVLO_HOME");
    make({QStringLiteral("--rv-journey"), QStringLiteral("journey.json")});
    launch();
    EXPECT_EQ(steps, (Steps{"error rv-journey: no --rv-home folder given; refusing to run against the real one\n",
                            "quit"}));

    steps.clear();
    // The variable serves as the home in place of the --rv-home argument, so this launch is not
    // refused.
    qputenv("RAVLO_HOME", folder.path().toUtf8());
    make({QStringLiteral("--rv-journey")});
    launch();
    qunsetenv("RAVLO_HOME");
    EXPECT_EQ(steps, (Steps{"updater", "hud", "tray", "start state"}));
    EXPECT_EQ(delegate->taskbarShown(), std::optional<bool>(false));
}

TEST_F(AppDelegateTest, TheRoutingRuleActsOnceSetupIsCompleteAndPresentsSetupUntilThen)
{
    make();
    bool ran = false;
    delegate->afterSetup([&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_NE(delegate->setupWindow(), nullptr);
    // A QPointer turns null when its widget is destroyed, so the later check tells a deleted
    // window from one that is merely hidden.
    QPointer<QWidget> setup = delegate->setupWindow();
    EXPECT_EQ(setup->windowTitle(), QStringLiteral("Welcome to RAVLO"));
    EXPECT_EQ(setup->size(), QSize(AppDelegate::kSetupWidth, AppDelegate::kSetupHeight));

    completeSetup();
    delegate->afterSetup([&] { ran = true; });
    // The action has run before afterSetup() returns; only the window's deletion needs the event
    // loop.
    EXPECT_TRUE(ran);
    settle();
    EXPECT_TRUE(setup.isNull()) << "the setup window closes first";
}

TEST_F(AppDelegateTest, FinishingSetupMarksItDoneAndClosesTheWindow)
{
    // With both grants in place only the user's last step is missing, so finishing it is enough to
    // complete setup.
    grant(true, true);
    make();
    delegate->presentSetup();
    QPointer<QWidget> setup = delegate->setupWindow();
    ASSERT_TRUE(shell.finishSetup);
    shell.finishSetup();
    settle();
    EXPECT_TRUE(preferences->boolValue(PreferenceKey::onboarded));
    EXPECT_TRUE(state->settings().hasCompletedOnboarding);
    EXPECT_TRUE(setup.isNull());
    EXPECT_TRUE(delegate->isSetupComplete());
}

TEST_F(AppDelegateTest, ALaterCopysRequestsShowTheHomeOrTheSetup)
{
    struct Case {
        const char *name;
        bool complete;
        bool opener;
        QStringList opened;
        bool homeWindow;
        bool setupWindow;
    };
    // The order matters. Completed setup is not undone between cases, so the incomplete one comes
    // first, and the case without an opener comes last because it clears installOpener for good.
    const Case cases[] = {
        {"setup incomplete", false, true, {}, false, true},
        {"complete, with the tray's opener", true, true, {"home"}, false, false},
        {"complete, before the icon", true, false, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // The state outlives each case's delegate, and with it the opener that the previous launch
        // installed.
        state->setWindowOpener({});
        if (c.complete)
            completeSetup();
        if (!c.opener)
            shell.installOpener = {};
        make();
        launch();
        // Starting from another pane shows that the request itself brings the main window back to
        // its home pane.
        state->setMainPane(Pane::history);
        // The clock has not moved since the launch, so the delayed routing has not run and the
        // window that appears is this request's doing.
        emit instance->showYourselfAsked(QString());
        settle();
        EXPECT_EQ(opened, c.opened);
        if (!c.opened.isEmpty()) {
            EXPECT_EQ(state->mainPane(), Pane::home);
        }
        EXPECT_EQ(delegate->homeWindow() != nullptr, c.homeWindow);
        EXPECT_EQ(delegate->setupWindow() != nullptr, c.setupWindow);
        delegate.reset();
        settle();
    }
}

TEST_F(AppDelegateTest, TheDesktopEntrysActionsReachTheirWindows)
{
    completeSetup();
    make();
    launch();
    state->setMainPane(Pane::history);
    emit instance->openAsked(QStringLiteral("settings"), QString());
    emit instance->openAsked(QStringLiteral("learned"), QString());
    settle();
    // Both requests go through the opener in the order they arrived, and "learned" leaves the pane
    // that "settings" chose.
    EXPECT_EQ(opened, (QStringList{"settings", "learned"}));
    EXPECT_EQ(state->mainPane(), Pane::general) << "Settings… leaves a content pane for General";
}

TEST_F(AppDelegateTest, TheTrayMenuFollowsTheSetupAndItsSettingsItemFallsBackToTheHomeWindow)
{
    // No launch follows, so the tray is never made and its opener stays uninstalled until the test
    // installs it by hand.
    make();
    EXPECT_EQ(menuTitles(), (QStringList{"Finish setting up\u2026", "—", "Settings\u2026", "Dictation History",
                                         "Learned Words"}));
    completeSetup();
    EXPECT_EQ(menuTitles().first(), QStringLiteral("Open RAVLO"));

    // Before the icon has installed its opener, "Settings…" opens the stand-alone home window
    // and the other two do nothing.
    choose(QStringLiteral("Dictation History"));
    EXPECT_EQ(delegate->homeWindow(), nullptr);
    choose(QStringLiteral("Settings\u2026"));
    ASSERT_NE(delegate->homeWindow(), nullptr);
    EXPECT_TRUE(delegate->homeWindow()->isVisible());
    EXPECT_TRUE(opened.isEmpty());

    shell.installOpener();
    choose(QStringLiteral("Dictation History"));
    choose(QStringLiteral("Open RAVLO"));
    EXPECT_EQ(opened, (QStringList{"history", "home"}));
}

TEST_F(AppDelegateTest, EachWindowIsReusedWhileItLivesAndMadeAnewCentredOnThePointersScreenAfterClosing)
{
    make();
    delegate->presentSetup();
    QPointer<QWidget> first = delegate->setupWindow();
    delegate->presentSetup();
    EXPECT_EQ(delegate->setupWindow(), first.data()) << "one window";
    EXPECT_EQ(steps.count(QStringLiteral("setup content")), 1);

    first->close();
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(delegate->setupWindow(), nullptr);

    // x = 2000 lies between 1280 and 3200, the horizontal span of the second screen.
    screens.setPointer(QPoint(2000, 500)); // on the second screen
    delegate->presentSetup();
    QWidget *second = delegate->setupWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(steps.count(QStringLiteral("setup content")), 2);
    EXPECT_TRUE(QRect(1280, 0, 1920, 1040).contains(second->geometry())) << "on the screen under the pointer";
    // QRect::center() rounds down for even widths: a window of even width centred on 2240 has its
    // centre reported as 2239, hence the tolerance of one pixel.
    EXPECT_NEAR(second->geometry().center().x(), 1280 + 960, 1);
}

TEST_F(AppDelegateTest, TheNoticeShowsOncePerRunEvenAfterItsWindowClosed)
{
    make();
    delegate->presentHiddenIconNotice();
    QPointer<QWidget> notice = delegate->hiddenIconNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->width(), AppDelegate::kNoticeWidth);
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("RAVLO"));
    EXPECT_EQ(steps.count(QStringLiteral("capture menu_bar_icon_hidden")), 1);
    notice->close();
    settle();
    EXPECT_TRUE(notice.isNull());

    // The notice counts as shown once presented, so this second request neither makes a window nor
    // captures the event again.
    delegate->presentHiddenIconNotice();
    EXPECT_EQ(delegate->hiddenIconNotice(), nullptr);
    EXPECT_EQ(steps.count(QStringLiteral("capture menu_bar_icon_hidden")), 1);
}

TEST_F(AppDelegateTest, TheNoticesShowInTaskbarClosesItTurnsTheSettingOnAndOpensTheMainWindow)
{
    showInTaskbar(false);
    completeSetup();
    make();
    launch();
    delegate->presentHiddenIconNotice();
    QPointer<QWidget> notice = delegate->hiddenIconNotice();
    auto *content = notice->findChild<shell::MenuBarHiddenNotice *>();
    ASSERT_NE(content, nullptr);
    // Return pressed on the notice's content stands for its "show in taskbar" choice. sendEvent()
    // delivers at once and does not take ownership, so the event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(content, &press);
    settle();
    EXPECT_TRUE(notice.isNull());
    EXPECT_TRUE(state->settings().showInDock);
    EXPECT_EQ(delegate->taskbarShown(), std::optional<bool>(true));
    EXPECT_EQ(opened, (QStringList{"home"}));
}

TEST_F(AppDelegateTest, TheTrayCheckLooksAt4sAndAgainAt12s)
{
    struct Case {
        const char *name;
        bool hostAt4s;
        bool hostAt12s;
        // The second at which the notice is due; no value means it must not appear at all.
        std::optional<double> toldAt;
    };
    const Case cases[] = {
        {"no host at 4 s", false, false, 4},
        {"a host at 4 s, none at 12 s", true, false, 12},
        {"a host throughout", true, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        completeSetup();
        make();
        shell.installOpener();
        // In the later cases the host is still absent when the check starts, left so by the case
        // before. That no notice follows before 4 s shows that the check does not act on its
        // starting moment.
        delegate->checkTrayIconIsVisible();
        presence.setHostAvailable(c.hostAt4s);
        advance(3.99);
        EXPECT_EQ(delegate->hiddenIconNotice(), nullptr);
        advance(0.01);
        presence.setHostAvailable(c.hostAt12s);
        advance(7.99);
        // The clock is at 11.99 s, so only the case told at 4 s may have its notice. An empty
        // toldAt compares unequal to 4.0.
        EXPECT_EQ(delegate->hiddenIconNotice() != nullptr, c.toldAt == 4.0);
        advance(0.01);
        EXPECT_EQ(delegate->toldAboutHiddenIcon(), c.toldAt.has_value());
        EXPECT_EQ(opened, c.toldAt ? QStringList{"home"} : QStringList{}) << "the main window opens with the notice";
        // Losing the host after both looks must change nothing, even a minute later.
        presence.setHostAvailable(false);
        advance(60);
        EXPECT_EQ(delegate->toldAboutHiddenIcon(), c.toldAt.has_value()) << "no look after the second";
        delegate.reset();
        settle();
    }
}

TEST_F(AppDelegateTest, WithTheTaskbarOffOurTitledWindowsSkipItAndBecomeActiveOnTheCurrentWorkspace)
{
    showInTaskbar(false);
    completeSetup();
    make();
    launch();
    QWidget titled;
    titled.setWindowTitle(QStringLiteral("titled"));
    titled.show();
    // The panel has a title too, so a title alone does not make a window one of those that follow
    // the preference.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setWindowTitle(QStringLiteral("panel"));
    panel.show();
    settle();
    EXPECT_EQ(hints->skipped[QStringLiteral("titled")], true);
    // Looked up with count() because operator[] would insert an entry for a title that was never
    // recorded.
    EXPECT_EQ(hints->skipped.count(QStringLiteral("panel")), 0u) << "panels are left alone";

    showInTaskbar(true);
    // There is no settle() before this check, so the change must reach windows already shown
    // within setSettings() itself.
    EXPECT_EQ(hints->skipped[QStringLiteral("titled")], false) << "a window already shown follows the preference";

    // Showing the windows may already have recorded moves; only those caused by the activation
    // below should count.
    hints->moved.clear();
    QEvent activated(QEvent::WindowActivate);
    QApplication::sendEvent(&titled, &activated);
    QApplication::sendEvent(&panel, &activated);
    EXPECT_EQ(hints->moved, (QStringList{"titled"})) << "an active titled window comes to the user's workspace";
}

TEST_F(AppDelegateTest, TheBadgeWarnsOnlyOnceSetupWasFinishedWhileAGrantIsMissing)
{
    struct Case {
        bool onboarded;
        bool microphone;
        bool accessibility;
        const char *badge;
    };
    // Missing grants bring no badge before setup was finished, and afterwards either missing grant
    // alone is enough for "!".
    const Case cases[] = {
        {false, false, false, ""}, {false, true, false, ""}, {true, true, true, ""},
        {true, false, true, "!"},  {true, true, false, "!"},
    };
    make();
    launch();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.onboarded << c.microphone << c.accessibility);
        preferences->setValue(PreferenceKey::onboarded, c.onboarded);
        grant(c.microphone, c.accessibility);
        delegate->updateBadge();
        EXPECT_EQ(badge->badge(), QString::fromLatin1(c.badge));
    }
    // A grant taken back after setup adds the badge at the next permission read.
    preferences->setValue(PreferenceKey::onboarded, true);
    // The last case in the table left "!" showing, so this also checks that the badge goes away.
    // From here on updateBadge() is not called by hand: the refresh alone must bring the change.
    grant(true, true);
    EXPECT_EQ(badge->badge(), QString());
    grant(true, false);
    EXPECT_EQ(badge->badge(), QStringLiteral("!"));
}

// Until the microphone has first answered, the grants are unknown: a badge decided on them would
// flash on the taskbar of a user with every grant at each start.
TEST_F(AppDelegateTest, TheBadgeWaitsForTheGrantsToBeRead)
{
    struct Case {
        bool microphone;
        const char *badge;
    };
    for (const Case c : {Case{true, ""}, Case{false, "!"}}) {
        SCOPED_TRACE(c.microphone);
        preferences->setValue(PreferenceKey::onboarded, true);
        // Set directly and not through grant(), which would refresh the permissions before the
        // delegate exists.
        trusted = true;
        holdMicrophone = true;
        // Cleared so that the assertion below proves a question asked in this case and not one
        // left from the case before.
        heldMicrophoneAnswer = nullptr;
        make();
        launch();
        state->refreshPermissions(); // as the state's start reads them
        settle();
        // badges() is a history and not the current value, so a badge set and quickly removed
        // would show here too.
        EXPECT_EQ(badge->badges(), QStringList()) << "a badge before the grants were read";
        ASSERT_TRUE(heldMicrophoneAnswer);
        holdMicrophone = false;
        heldMicrophoneAnswer(c.microphone);
        settle();
        EXPECT_EQ(badge->badges(), QStringList{QString::fromLatin1(c.badge)});
        delegate.reset();
        settle();
    }
}

TEST_F(AppDelegateTest, TheApplicationsQuitShutsAStartedStateDownOnce)
{
    completeSetup();
    make();
    launch();
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    // The second signal must find the state already shut down and add no further "shutdown".
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(steps.count(QStringLiteral("shutdown")), 1);
}

TEST(AppDelegateArguments, JourneyAndOpenAreReadFromTheArguments)
{
    EXPECT_TRUE(AppDelegate::isJourneyMode({QStringLiteral("--rv-journey"), QStringLiteral("a.json")}));
    // The flag counts only as an argument of its own, whereas --open takes its window only in the
    // form with an equals sign; a bare "--open" gives an empty name, the same as no request.
    EXPECT_FALSE(AppDelegate::isJourneyMode({QStringLiteral("--rv-journey=a.json")}));
    EXPECT_EQ(AppDelegate::requestedWindow({QStringLiteral("--open=learned")}), QStringLiteral("learned"));
    EXPECT_EQ(AppDelegate::requestedWindow({QStringLiteral("--open")}), QString());
    EXPECT_EQ(AppDelegate::requestedWindow({}), QString());
}

} // namespace
} // namespace ravlo
