/*
 * Drives a TrayIcon through a real AppState built on fakes and reads back what it gave its
 * QSystemTrayIcon. Changes go in through the state's setters or ThemeMode, whose signals make the
 * icon refresh, so the expectations can follow directly after each change. Clicks and menu
 * openings are simulated by emitting the tray's and the menu's own signals, so the tests need no
 * desktop tray. Scenes opened through the window opener are collected in `scenes`.
 */
#include <shell/trayicon/TrayIcon.h>

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/keys/Trigger.h>
#include <core/state/AppState.h>
#include <engine/protocol/tests/ScriptedSocketServer.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/presence/DockMenuItem.h>
#include <testing/WaitUntil.h>
#include <ui/testing/Probes.h>
#include <ui/testing/UiTest.h>

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

using ravlo::AppState;
using ravlo::Pane;
using ravlo::StrellState;
using ravlo::Trigger;
using ravlo::shell::DockMenuItem;
using ravlo::shell::MenuBarIcon;
using ravlo::shell::TrayIcon;

// A state object on fakes whose grants are the fixture's flags, nothing started, and a tray
// icon on it whose window scenes are recorded.
class TrayIconTest : public ravlo::ui::testing::UiTest {
protected:
    // The icon is made in the constructor, which runs before SetUp(): the application first.
    static void SetUpTestSuite() { ravlo::ui::testing::uiApplication(); }

    TrayIconTest() : preferences(std::make_unique<ravlo::Preferences>(folder.filePath("config/preferences.json")))
    {
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        // Both queries read the fixture's flags when they are called, so grant() can change the
        // answers after the state has been built. The microphone's answer is given within the
        // call, which lets a test look at the icon as soon as grant() returns.
        fakes.components.permissions.accessibilityTrusted = [this] { return trusted; };
        fakes.components.permissions.queryMicrophone = [this](std::function<void(bool)> answer) { answer(microphone); };
        state = std::make_unique<AppState>(clock, ravlo::Telemetry::logOnly(), std::move(fakes.components));
        // The opener only records the scene's identifier; no window is made.
        icon = std::make_unique<TrayIcon>(*state, [this](const QString &scene) { scenes << scene; });
    }

    // The icon holds a reference to the state, so it goes first. Where a test has already reset
    // it, this does nothing.
    ~TrayIconTest() override { icon.reset(); }

    void grant()
    {
        // Setting the flags notifies nobody. refreshPermissions() makes the state ask again, and
        // its change signal then refreshes the icon.
        trusted = microphone = true;
        state->refreshPermissions();
    }

    // One status round trip with an engine that answers `ready`.
    void receiveStatus(bool ready)
    {
        // The engine's identity is shared by the whole process. It carries this process's own pid
        // during the exchange and is cleared after it, so that later tests start without one.
        ravlo::EngineIdentity::shared().setPid(::getpid());
        {
            // Each answer is one JSON object ended by a newline.
            const std::string status = ready ? "{\"ok\":true,\"ready\":true}\n" : "{\"ok\":true,\"ready\":false}\n";
            ravlo::testing::ScriptedSocketServer engine(
                state->supervisor().socketPath().toStdString(),
                {ravlo::testing::PeerScript{{status}}, ravlo::testing::PeerScript{{"{\"ok\":true}\n"}}});
            bool done = false;
            // The answer arrives asynchronously, so the helper waits for the callback while
            // `engine` is still in scope. By then the state holds the new status, and the caller
            // can check the icon at once.
            state->refreshStatus([&] { done = true; });
            ASSERT_TRUE(ravlo::waitUntil([&] { return done; }));
        }
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    void setTrigger(const Trigger &trigger)
    {
        // The settings are written back as a whole, so the copy keeps the other values as they
        // were.
        ravlo::Settings settings = state->settings();
        settings.trigger = trigger;
        state->setSettings(settings);
    }

    // TrayIcon makes its QSystemTrayIcon a child of itself, which lets the tests reach the private
    // object, emit its signals and inspect its context menu.
    QSystemTrayIcon &systemTrayIcon() { return *icon->findChild<QSystemTrayIcon *>(); }

    // The colour of the mark in the icon's 32-point picture at ratio 2.
    QColor markColor()
    {
        const QImage image = icon->icon().pixmap(QSize(32, 32), 2.0).toImage();
        return ravlo::ui::testing::strongest(image, image.rect());
    }

    // Members are destroyed in reverse order: the icon before the state it refers to, the state
    // before the preferences its components were given, and the folder holding the preferences
    // file last.
    QTemporaryDir folder;
    std::unique_ptr<ravlo::Preferences> preferences;
    bool trusted = false;
    bool microphone = false;
    std::unique_ptr<AppState> state;
    QStringList scenes;
    std::unique_ptr<TrayIcon> icon;
};

TEST_F(TrayIconTest, TheIconAndItsTooltipFollowTheGrantsTheStateTheEngineAndTheTrigger)
{
    // The constructor refreshes once before any signal arrives, so the look is complete although
    // the icon was never shown. Both grants are still false here.
    EXPECT_EQ(icon->toolTip(), QStringLiteral("RAVLO needs permission"));
    EXPECT_EQ(icon->look().badge, QStringLiteral("exclamationmark"));
    EXPECT_TRUE(ravlo::ui::testing::looksLike(markColor(), ravlo::ui::Palette::warning.resolve(false)));

    grant();
    // No engine status has been received yet, which counts as not ready: the idle state gets
    // "xmark".
    EXPECT_EQ(icon->toolTip(), QStringLiteral("RAVLO starting"));
    EXPECT_EQ(icon->look().badge, QStringLiteral("xmark"));

    receiveStatus(true);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("RAVLO ready. Hold right Ctrl to dictate."));
    EXPECT_EQ(icon->look().badge, QString());
    EXPECT_TRUE(ravlo::ui::testing::looksLike(markColor(), ravlo::ui::Palette::ink.resolve(false)));

    // The engine is still ready, so only the badge and the tone change, not the label.
    state->setStrellState(StrellState::speaking());
    EXPECT_EQ(icon->look().badge, QStringLiteral("mic.fill"));
    EXPECT_TRUE(ravlo::ui::testing::looksLike(markColor(), QColor(0xFF, 0x6E, 0x4A)));

    setTrigger(Trigger::controlOptionD);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("RAVLO ready. Press Ctrl+Alt+D to dictate."));

    // The label drops the trigger's action as soon as the engine is not ready, whatever trigger is
    // set.
    receiveStatus(false);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("RAVLO starting"));
}

TEST_F(TrayIconTest, TheIconIsPaintedAgainOnlyWhenItsLookOrTheDesktopsAppearanceChanged)
{
    grant();
    // The key identifies the icon object's data, not its pixels: setting a newly painted icon
    // would change it even if the picture were identical. An unchanged key therefore proves that
    // setIcon() was not called with a new icon.
    const qint64 painted = icon->icon().cacheKey();

    // Every assignment of the state notifies, an equal one too; the other settings leave the
    // look alone.
    state->setStrellState(StrellState::idle());
    // Flipping an unrelated setting still sends settingsChanged. refresh() runs, finds an equal
    // look and the same appearance, and returns early.
    ravlo::Settings settings = state->settings();
    settings.playSounds = !settings.playSounds;
    state->setSettings(settings);
    EXPECT_EQ(icon->icon().cacheKey(), painted);

    // A new trigger changes the label only (not ready yet: the label does not name it either).
    setTrigger(Trigger::controlOptionD);
    EXPECT_EQ(icon->icon().cacheKey(), painted);

    // The look stays equal here and only the appearance differs, which must be enough to paint
    // again. The tone is warning because the permissions are granted but no engine is ready.
    ravlo::ui::ThemeMode::setSystemDark(true);
    EXPECT_NE(icon->icon().cacheKey(), painted);
    EXPECT_TRUE(ravlo::ui::testing::looksLike(markColor(), ravlo::ui::Palette::warning.resolve(true)));
}

TEST_F(TrayIconTest, ShowingInstallsTheWindowOpenerThatSelectsPanesAndOpensTheirScene)
{
    // Constructing the icon installs nothing; show() does.
    EXPECT_FALSE(state->hasWindowOpener());
    icon->show();
    ASSERT_TRUE(state->hasWindowOpener());

    struct Case {
        const char *name;
        const char *scene;
        Pane pane; // the main window's pane afterwards
    };
    // The starting pane appears in no row, so the first case passes only if the opener really
    // selects a pane.
    state->setMainPane(Pane::privacy);
    // The rows build on each other because they share one state: "home" selects the pane that the
    // last three must leave in place.
    const Case cases[] = {
        {"history", "settings", Pane::history},
        {"learned", "settings", Pane::words},
        {"commands", "settings", Pane::commands},
        {"home", "settings", Pane::home},
        {"settings", "settings", Pane::home}, // no pane of its own: the pane stays
        {"acknowledgements", "acknowledgements", Pane::home},
        {"setup", "setup", Pane::home},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scenes.clear();
        state->openWindow(QString::fromLatin1(c.name));
        EXPECT_EQ(scenes, QStringList{QString::fromLatin1(c.scene)});
        EXPECT_EQ(state->mainPane(), c.pane);
    }
}

TEST_F(TrayIconTest, EveryShowingInstallsTheOpenerAgain)
{
    icon->show();
    icon->hide();
    QStringList elsewhere;
    // Another opener takes over while the icon is hidden. If show() installed its own only the
    // first time, "history" would end up in `elsewhere`.
    state->setWindowOpener([&](const QString &name) { elsewhere << name; });
    icon->show();
    state->openWindow(QStringLiteral("history"));
    EXPECT_TRUE(elsewhere.isEmpty());
    EXPECT_EQ(scenes, QStringList{QStringLiteral("settings")});
}

TEST_F(TrayIconTest, TheOpenerStillOpensScenesOnceTheStateIsGoneWithoutTouchingIt)
{
    // The opener is made by the static function and holds its own copy of the scene callback, so
    // it depends on neither the icon nor a live state.
    const auto opener = TrayIcon::windowOpener(*state, [this](const QString &scene) { scenes << scene; });
    icon.reset();
    state.reset();
    // "history" has a pane, so this call reaches the check of the weak pointer: it is null by now,
    // the selection is skipped and the scene still opens.
    opener(QStringLiteral("history"));
    opener(QStringLiteral("acknowledgements"));
    EXPECT_EQ(scenes, (QStringList{QStringLiteral("settings"), QStringLiteral("acknowledgements")}));
}

TEST_F(TrayIconTest, AClickAsksForThePanelWithTheIconsGeometryAndNothingElseDoes)
{
    QList<QRect> requests;
    QObject::connect(icon.get(), &TrayIcon::panelRequested, [&](const QRect &geometry) { requests << geometry; });
    // Qt signals can be emitted from outside their class, so each reason is delivered as the tray
    // would deliver it.
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick})
        emit systemTrayIcon().activated(reason);
    EXPECT_TRUE(requests.isEmpty());

    emit systemTrayIcon().activated(QSystemTrayIcon::Trigger);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], systemTrayIcon().geometry()); // empty here: no tray tells it
}

// The menu's lines as a person reads them: the texts, "-" for a separator.
QStringList menuLines(const QMenu &menu)
{
    QStringList lines;
    for (const QAction *action : menu.actions())
        lines << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return lines;
}

// The menu opened as the tray opens it: popped up (an XEmbed right click) or only told that it
// is about to show (a StatusNotifierItem host's AboutToShow, after which it reads the items).
void openMenu(QMenu &menu, bool popUp)
{
    if (popUp) {
        // popup() emits aboutToShow before it shows the menu and, unlike exec(), returns without
        // waiting for a choice, so the menu can be hidden straight away.
        menu.popup(QPoint(900, 30));
        menu.hide();
    } else {
        emit menu.aboutToShow();
    }
}

TEST_F(TrayIconTest, WithoutItemsThereIsNoContextMenu)
{
    EXPECT_EQ(systemTrayIcon().contextMenu(), nullptr);

    icon->setMenuItems(
        [](QObject *parent) { return QList<QAction *>{new DockMenuItem(QStringLiteral("Open RAVLO"), {}, parent)}; });
    QMenu *menu = systemTrayIcon().contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    // The guarded pointer becomes null when the action is deleted, which shows whether the old
    // items were destroyed or merely removed.
    const QPointer<QAction> item = menu->actions().front();

    // An empty provider takes the menu from the tray, and the rebuild that follows still clears
    // it, deleting the actions it owns.
    icon->setMenuItems({});
    EXPECT_EQ(systemTrayIcon().contextMenu(), nullptr);
    EXPECT_TRUE(item.isNull()) << "the items of the earlier provider go";
}

TEST_F(TrayIconTest, EachOpeningRebuildsTheMenuFromTheItemsAnswerNowAndAChosenItemRuns)
{
    QString first = QStringLiteral("Finish setting up…");
    QStringList ran;
    QObject *askedWith = nullptr;
    // `first` is captured by reference, so a value assigned later appears at the next rebuild.
    // Each item copies its own title, because its callback runs long after the helper has
    // returned.
    icon->setMenuItems([&](QObject *parent) {
        askedWith = parent;
        auto *separator = new QAction(parent);
        separator->setSeparator(true);
        const auto item = [&](const QString &title) {
            return new DockMenuItem(
                title, [&ran, title] { ran << title; }, parent);
        };
        // The null entry must be skipped: six entries give five lines, with "Settings…" at index 2
        // and "Dictation History" at index 3.
        return QList<QAction *>{item(first),
                                separator,
                                nullptr,
                                item(QStringLiteral("Settings…")),
                                item(QStringLiteral("Dictation History")),
                                item(QStringLiteral("Learned Words"))};
    });
    QMenu *menu = systemTrayIcon().contextMenu();
    ASSERT_NE(menu, nullptr);
    // The provider must be handed the menu itself as parent. That ownership is what makes clearing
    // the menu delete the previous actions.
    EXPECT_EQ(askedWith, menu);
    const QStringList rest{QStringLiteral("-"), QStringLiteral("Settings…"), QStringLiteral("Dictation History"),
                           QStringLiteral("Learned Words")};
    EXPECT_EQ(menuLines(*menu), QStringList{first} + rest) << "built when the items are given";

    for (const bool popUp : {true, false}) {
        SCOPED_TRACE(popUp ? "popped up" : "about to show");
        QList<QPointer<QAction>> before;
        for (QAction *action : menu->actions())
            before << action;
        // The title differs from the last build in both rounds, first to "Open RAVLO" and then
        // back, so a menu that was not rebuilt would be noticed.
        first = popUp ? QStringLiteral("Open RAVLO") : QStringLiteral("Finish setting up…");

        openMenu(*menu, popUp);
        EXPECT_EQ(menuLines(*menu), QStringList{first} + rest);
        for (const QPointer<QAction> &old : before)
            EXPECT_TRUE(old.isNull()) << "an action of the last opening is still there";

        ran.clear();
        // The items are triggered out of menu order, so `ran` shows that each runs its own
        // callback.
        menu->actions().at(3)->trigger();
        menu->actions().at(0)->trigger();
        EXPECT_EQ(ran, (QStringList{QStringLiteral("Dictation History"), first}));
    }
}

TEST_F(TrayIconTest, TheMenuWearsTheAppearanceOfTheDesktopAtEachOpening)
{
    icon->setMenuItems(
        [](QObject *parent) { return QList<QAction *>{new DockMenuItem(QStringLiteral("Settings…"), {}, parent)}; });
    QMenu &menu = *systemTrayIcon().contextMenu();
    // Supplying the items already builds and dresses the menu, so it has the light colours before
    // any opening.
    EXPECT_EQ(menu.palette().color(QPalette::Window), ravlo::ui::Palette::surface.resolve(false));
    EXPECT_EQ(menu.palette().color(QPalette::Text), ravlo::ui::Palette::ink.resolve(false));

    ravlo::ui::ThemeMode::setSystemDark(true);
    // The change of appearance refreshes the icon but does not dress the menu; the opening does.
    // The reference stays valid because a rebuild refills the same QMenu.
    openMenu(menu, false);
    EXPECT_EQ(menu.palette().color(QPalette::Window), ravlo::ui::Palette::surface.resolve(true));
    EXPECT_EQ(menu.palette().color(QPalette::Text), ravlo::ui::Palette::ink.resolve(true));
}

} // namespace
