// The XEmbed tray of the X display under scripts/test: Xvfb with openbox and no tray, where the
// test starts and ends trayer itself (the shared display's tests take turns, so no other test
// sees it). The presence is given no session bus: only the display answers here.

#include "TrayPresenceContract.h"

#include "clock/fake/ManualClock.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"
#include "tray/linux/LinuxTrayPresence.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace ravlo {
namespace {

class X11TrayPresenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        ravlo::testing::xcbApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("ravlo-no-bus")); }

    // The clock never moves here: whatever settles, settles by the X server's answer.
    ManualClock clock;
};

TEST_F(X11TrayPresenceTest, ADisplayWithoutATrayHasNoHost)
{
    LinuxTrayPresence presence(clock, noBus());
    ASSERT_TRUE(waitUntil([&] { return presence.settled(); }));
    EXPECT_FALSE(presence.hostAvailable());
    EXPECT_EQ(clock.activeTimerCount(), 0) << "settled without waiting for the time-out";
}

// Trays that start and end after the presence was made: a new tray's announcement and the end
// of the tray's selection window are both seen, also for a second tray after the first.
TEST_F(X11TrayPresenceTest, KeepsTheTrayPresenceContract)
{
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty())
        RAVLO_HARNESS_MISSING("trayer is not installed");
    LinuxTrayPresence presence(clock, noBus());
    std::vector<std::unique_ptr<QProcess>> trays; // each is killed, if still running, at the end
    testing::checkTrayPresenceContract({
        presence,
        [&] {
            trays.push_back(std::make_unique<QProcess>());
            // A tray left behind would be a tray for the display's later tests: it ends with
            // this process, also when the process dies.
            trays.back()->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            // No reserved screen edge: the display's other tests keep their whole screen.
            trays.back()->start(trayer, {QStringLiteral("--SetPartialStrut"), QStringLiteral("false")});
        },
        [&] { trays.back()->terminate(); },
        // A program that starts on a busy machine may take a while.
        [](const std::function<bool()> &done) { return waitUntil(done, std::chrono::seconds(30)); },
    });
}

} // namespace
} // namespace ravlo
