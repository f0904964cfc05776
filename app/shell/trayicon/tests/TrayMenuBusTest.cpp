// The tray icon's context menu on the StatusNotifierItem path: with a host registered on the
// session bus, Qt hands the menu to the host over dbusmenu, and a host that opens it (AboutToShow,
// then GetLayout) reads the entries the items give at that opening; a click on an entry runs it.
//
// The test runs on a session bus of its own, started before anything in the process speaks
// D-Bus: a host on the shared bus would turn every other test's tray icon into a
// StatusNotifierItem. The bus daemon ends with the test process.

#include "StatusNotifierHostStandIn.h"

#include "core/state/tests/FakeComponents.h"

#include "shell/trayicon/tests/SetupMenuItems.h"
#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <shell/trayicon/TrayIcon.h>

#include "clock/fake/ManualClock.h"
#include "tasks/Tasks.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ravlo::shell::TrayIcon;
using ravlo::shell::testing::offerSetupMenuItems;
using Host = ravlo::testing::StatusNotifierHostStandIn;

// Starts a session bus daemon that dies with this process and makes it the process's session
// bus; its address, or an empty text when it could not start.
std::string startOwnSessionBus()
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return {};
    }
    std::string address;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(out[0]);
    if (address.empty())
        return {};
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return address;
}

std::vector<QString> labels(const QList<Host::Entry> &entries)
{
    std::vector<QString> list;
    for (const Host::Entry &entry : entries)
        list.push_back(entry.type == QStringLiteral("separator") ? QStringLiteral("-") : entry.label);
    return list;
}

TEST(TrayMenuBusTest, AHostOpeningTheMenuReadsTheItemsAnswerThenAndAClickedEntryRuns)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    ASSERT_FALSE(startOwnSessionBus().empty()) << "no session bus of the test's own";
    ravlo::testing::xcbApplication<QApplication>();

    Host host;
    const std::optional<QString> problem = host.start();
    ASSERT_FALSE(problem) << problem->toStdString();

    QTemporaryDir folder;
    ravlo::Preferences preferences(folder.filePath(QStringLiteral("config/preferences.json")));
    ravlo::testing::FakeComponents fakes(folder, &preferences);
    ravlo::ManualClock clock;
    ravlo::AppState state(clock, ravlo::Telemetry::logOnly(), std::move(fakes.components));

    QString first = QStringLiteral("Finish setting up…");
    int settingsChosen = 0;
    TrayIcon icon(state, [](const QString &) {});
    offerSetupMenuItems(icon, first, settingsChosen);
    icon.show();
    ASSERT_TRUE(ravlo::waitUntil([&] { return !host.registeredItems().isEmpty(); }, std::chrono::seconds(30)))
        << "the icon never registered with the host";
    const QString item = host.registeredItems().front();

    for (const QString &now : {QStringLiteral("Open RAVLO"), QStringLiteral("Finish setting up…")}) {
        SCOPED_TRACE(now.toStdString());
        first = now; // what the items say at this opening
        const std::optional<QList<Host::Entry>> menu = host.openMenu(item);
        ASSERT_TRUE(menu.has_value()) << "the host could not read the item's menu";
        EXPECT_EQ(labels(*menu), (std::vector<QString>{now, QStringLiteral("-"), QStringLiteral("Settings…")}));
        ASSERT_EQ(menu->size(), 3);

        const int chosen = settingsChosen;
        ASSERT_TRUE(host.choose(item, menu->at(2).id));
        EXPECT_TRUE(ravlo::waitUntil([&] { return settingsChosen == chosen + 1; }, std::chrono::seconds(30)));
    }
    ravlo::waitForPools(); // the state's round trips to its absent engine end before it goes
}

} // namespace
