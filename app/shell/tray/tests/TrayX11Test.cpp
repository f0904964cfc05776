// The tray icon and its panel on a real X server: trayer (an XEmbed system tray) under openbox,
// as scripts/test starts it for the tests labelled needs-tray. The icon is embedded in the tray;
// a click on it opens the panel inside the screen, counted as a history watcher; a click
// elsewhere closes the panel and gives the watch back. A right click opens the icon's context
// menu, built from the items' answer at that opening, and a click on an item runs it.

#include "TrayFixtures.h"

#include <shell/tray/MenuBarPanel.h>
#include <shell/trayicon/TrayIcon.h>

#include "clipboard/fake/FakeClipboard.h"
#include "clock/fake/ManualClock.h"
#include "screens/Screens.h"
#include "tasks/Tasks.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"

#include "shell/trayicon/tests/SetupMenuItems.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

#include "testing/XUser.h"

#include <chrono>
#include <memory>

namespace ravlo::shell {
namespace {

// Where the X server shows the window of ours that trayer took into its own; empty while there
// is none. Qt does not know this place: it reports the window inside the tray.
QRect embeddedIcon(ravlo::testing::XUser &user)
{
    for (const QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && user.insideTrayer(window->winId()))
            return user.onRoot(window->winId());
    return {};
}

// Whether `window` is one of ours: a Qt window of this process or a window inside one.
bool ownsWindow(unsigned long window)
{
    if (window == 0)
        return false;
    for (const QWindow *own : QGuiApplication::allWindows())
        if (own->handle() && own->winId() == window)
            return true;
    return false;
}

bool wait(const std::function<bool()> &done)
{
    return waitUntil(done, std::chrono::seconds(30));
}

// Waits until trayer has taken the icon in, mapped and placed it, so that a click at the icon's
// centre reaches the icon itself; the icon's place on the screen, empty when that never came.
QRect waitForTheIcon(ravlo::testing::XUser &user)
{
    QRect iconRect;
    wait([&] {
        iconRect = embeddedIcon(user);
        return !iconRect.isEmpty() && ownsWindow(user.windowAt(iconRect.center()));
    });
    return iconRect;
}

QStringList menuLines(const QMenu &menu)
{
    QStringList lines;
    for (const QAction *action : menu.actions())
        lines << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return lines;
}

TEST(TrayX11Test, AClickOnTheEmbeddedIconOpensThePanelInsideTheScreenAndAClickOutsideClosesIt)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    ravlo::testing::xcbApplication<QApplication>();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    ManualClock clock;
    testing::TrayState state(clock);
    testing::FakeLearnedWords words;
    FakeClipboard clipboard;
    const std::unique_ptr<Screens> screens = createScreens();
    std::vector<QString> opened;
    const Windows::OpenScene open = [&](const QString &scene) { opened.push_back(scene); };
    MenuBarPanel panel(*state, words, clipboard, *screens, open);
    TrayIcon icon(*state, open);
    QObject::connect(&icon, &TrayIcon::panelRequested, &panel, [&](const QRect &at) { panel.showAt(at); });
    icon.show();
    EXPECT_TRUE(state->hasWindowOpener());

    ravlo::testing::XUser user;
    ASSERT_TRUE(user.isOpen());
    const QRect iconRect = waitForTheIcon(user);
    ASSERT_FALSE(iconRect.isEmpty()) << "the icon is not embedded in the tray";
    const int watchers = state->historyWatchers();

    // A click that comes while the newly embedded icon is still being set up on a busy machine
    // can be lost, as a user's can: then the user clicks again, while no panel is open.
    bool panelOpen = false;
    for (int attempt = 0; attempt < 3 && !panelOpen; ++attempt) {
        user.click(iconRect.center());
        panelOpen = waitUntil([&] { return panel.isVisible(); }, std::chrono::seconds(10));
    }
    ASSERT_TRUE(panelOpen) << "three clicks on the icon open no panel";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(wait([&] { return available.contains(panel.frameGeometry()); }))
        << "the panel at " << panel.frameGeometry().x() << "," << panel.frameGeometry().y() << " "
        << panel.frameGeometry().width() << "x" << panel.frameGeometry().height() << " is not inside the screen";
    EXPECT_EQ(state->historyWatchers(), watchers + 1);
    EXPECT_EQ(words.refreshes, 1);

    // A click away from the panel and the tray closes it.
    const QRect shown = panel.frameGeometry();
    QPoint outside(available.center().x(), available.center().y());
    if (shown.contains(outside))
        outside = QPoint(shown.left() > available.left() + 40 ? available.left() + 20 : available.right() - 20,
                         available.center().y());
    user.click(outside);
    ASSERT_TRUE(wait([&] { return !panel.isVisible(); })) << "a click outside leaves the panel open";
    EXPECT_EQ(state->historyWatchers(), watchers);
    EXPECT_TRUE(opened.empty());
    waitForPools(); // the state's round trips to its absent engine end before it goes
}

TEST(TrayX11Test, ARightClickOnTheEmbeddedIconOpensTheContextMenuOfTheItemsAnswerThen)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    ravlo::testing::xcbApplication<QApplication>();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    ManualClock clock;
    testing::TrayState state(clock);
    TrayIcon icon(*state, [](const QString &) {});
    QString first = QStringLiteral("Finish setting up…");
    int settingsChosen = 0;
    testing::offerSetupMenuItems(icon, first, settingsChosen);
    icon.show();
    QMenu *menu = icon.findChild<QSystemTrayIcon *>()->contextMenu();
    ASSERT_NE(menu, nullptr);

    ravlo::testing::XUser user;
    ASSERT_TRUE(user.isOpen());
    const QRect iconRect = waitForTheIcon(user);
    ASSERT_FALSE(iconRect.isEmpty()) << "the icon is not embedded in the tray";

    first = QStringLiteral("Open RAVLO"); // what the items say now, after the menu was first built
    user.click(iconRect.center(), 3);
    ASSERT_TRUE(wait([&] { return menu->isVisible(); })) << "a right click on the icon opens no menu";
    EXPECT_EQ(menuLines(*menu), (QStringList{first, QStringLiteral("-"), QStringLiteral("Settings…")}));

    // The pointer moves onto the item first, so that the menu has it under the pointer when
    // the button goes down.
    QAction *settings = menu->actions().at(2);
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(settings).center());
    ASSERT_TRUE(wait([&] {
        user.moveTo(item);
        return menu->activeAction() == settings;
    }));
    user.click(item);
    ASSERT_TRUE(wait([&] { return settingsChosen == 1; })) << "choosing the item did not run it";
    EXPECT_TRUE(wait([&] { return !menu->isVisible(); }));
    waitForPools(); // the state's round trips to its absent engine end before it goes
}

} // namespace
} // namespace ravlo::shell
