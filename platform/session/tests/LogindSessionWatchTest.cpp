// logind and the screen savers on stand-ins of them on the session bus (scripts/test starts
// one): the contract every session watch keeps, how the watch finds its session, how sleep
// and the two screen savers make up "awake", and the paths where nothing can be watched.

#include "LogindSessionStandIn.h"
#include "SessionWatchContract.h"

#include "appearance/tests/WarningLines.h"
#include "session/linux/LogindSessionWatch.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace ravlo {
namespace {

using testing::LogindSessionStandIn;

const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

// The watch has the answers to everything it asked.
bool settled(LogindSessionWatch &watch)
{
    return waitUntil([&] { return watch.findChildren<QDBusPendingCallWatcher *>().isEmpty(); });
}

class LogindSessionWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_SESSION_ID");
    }
    void TearDown() override { qunsetenv("XDG_SESSION_ID"); }

    // logind and the screen savers are all on the session bus here.
    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    // A watch that has read the session's state of the running stand-in; every watch of a
    // signal is in place by then.
    std::unique_ptr<LogindSessionWatch> watchReady()
    {
        auto watch = std::make_unique<LogindSessionWatch>(bus(), bus(), nullptr);
        if (!waitUntil([&] { return logind_.activeReads() == 1; }) || !settled(*watch))
            ADD_FAILURE() << "the watch has not read the session's state";
        return watch;
    }

    LogindSessionStandIn logind_;
};

TEST_F(LogindSessionWatchTest, KeepsTheSessionWatchContract)
{
    ASSERT_EQ(logind_.start(), std::nullopt);
    const std::unique_ptr<LogindSessionWatch> ready = watchReady();
    LogindSessionWatch &watch = *ready;
    testing::checkSessionWatchContract({
        watch,
        [&](bool awake) { logind_.prepareForSleep(!awake); },
        [&](bool active) { logind_.setActive(active); },
        [&] {
            const QString path = LogindSessionStandIn::sessionPath();
            logind_.sendPropertiesChanged(QStringLiteral("/org/freedesktop/login1/session/c3"), kSession,
                                          {{"Active", true}});
            logind_.sendPropertiesChanged(path, QStringLiteral("org.freedesktop.login1.User"), {{"Active", true}});
            logind_.sendPropertiesChanged(path, kSession, {{"IdleHint", true}});
            logind_.sendPropertiesChanged(path, kSession, {{"Active", QStringLiteral("yes")}});
            logind_.screenSaverActiveChanged(QStringLiteral("/ScreenSaver"),
                                             QStringLiteral("org.freedesktop.ScreenSaver"), true);
            logind_.prepareForSleep(true);
            logind_.setActive(false);
        },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

// The screens are awake only while the machine is not asleep and neither screen saver runs.
TEST_F(LogindSessionWatchTest, SleepAndBothScreenSaversPutTheScreensToSleep)
{
    ASSERT_EQ(logind_.start(), std::nullopt);
    const std::unique_ptr<LogindSessionWatch> ready = watchReady();
    LogindSessionWatch &watch = *ready;
    std::vector<bool> seen; // screensAwake() at each changed()
    QObject::connect(&watch, &SessionWatch::changed, [&] { seen.push_back(watch.screensAwake()); });
    int wakes = 0;
    QObject::connect(&watch, &SessionWatch::woke, [&] { ++wakes; });

    const auto freedesktop = [&](bool active) {
        logind_.screenSaverActiveChanged(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                         QStringLiteral("org.freedesktop.ScreenSaver"), active);
    };
    const auto gnome = [&](bool active) {
        logind_.screenSaverActiveChanged(QStringLiteral("/org/gnome/ScreenSaver"),
                                         QStringLiteral("org.gnome.ScreenSaver"), active);
    };
    freedesktop(true);              // asleep
    logind_.prepareForSleep(true);  // still asleep
    freedesktop(false);             // still asleep: the machine sleeps
    logind_.prepareForSleep(false); // awake
    gnome(true);                    // asleep
    freedesktop(true);              // still asleep
    gnome(false);                   // still asleep: the other saver runs
    freedesktop(false);             // awake
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4 && watch.screensAwake(); }));
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(wakes, 1) << "the machine woke once";
    EXPECT_TRUE(watch.sessionActive());
}

// The session is the one of this process, else the one $XDG_SESSION_ID names; without one, or
// without logind or a bus, someone can see the session, and the log says why once.
TEST_F(LogindSessionWatchTest, FindsItsSessionOrStaysAwakeAndActive)
{
    const QString prefix = QStringLiteral("app: the session cannot be fully watched: ");
    const QString pidRefused =
        prefix + QStringLiteral("PID %1 does not belong to any known session").arg(uint(::getpid()));
    struct Case {
        const char *name;
        bool logind;           // a logind on the bus
        bool knowsProcess;     // it finds the session by our process
        const char *sessionId; // $XDG_SESSION_ID, "" for unset
        bool connected;        // the watch has its buses
        bool active;           // sessionActive() at the end (the stand-in's session is inactive)
        QStringList sessionsAsked;
        std::vector<QString> warnings;
    };
    const std::vector<Case> cases{
        {"found by process", true, true, "c2", true, false, {}, {}},
        {"found by $XDG_SESSION_ID", true, false, "c2", true, false, {"c2"}, {}},
        {"no session for the process, no $XDG_SESSION_ID", true, false, "", true, true, {}, {pidRefused}},
        {"an unknown $XDG_SESSION_ID", true, false, "c9", true, true, {"c9"}, {prefix + "No session 'c9' known"}},
        {"no logind",
         false,
         false,
         "c2",
         true,
         true,
         {},
         {prefix + "The name org.freedesktop.login1 was not provided by any .service files"}},
        {"no bus", true, true, "", false, true, {}, {prefix + "no session bus"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogindSessionStandIn logind;
        if (c.logind) {
            ASSERT_EQ(logind.start(false), std::nullopt);
        }
        if (!c.knowsProcess)
            logind.refuseProcesses();
        if (*c.sessionId)
            qputenv("XDG_SESSION_ID", c.sessionId);
        else
            qunsetenv("XDG_SESSION_ID");
        const testing::WarningLines warnings;
        const QDBusConnection noBus(QStringLiteral("ravlo-no-bus"));
        LogindSessionWatch watch(c.connected ? bus() : noBus, c.connected ? bus() : noBus, nullptr);
        int changes = 0;
        QObject::connect(&watch, &SessionWatch::changed, [&] { ++changes; });
        EXPECT_TRUE(watch.sessionActive());
        ASSERT_TRUE(settled(watch));
        EXPECT_EQ(watch.sessionActive(), c.active);
        EXPECT_TRUE(watch.screensAwake());
        EXPECT_EQ(changes, c.active ? 0 : 1);
        if (c.logind && c.connected) {
            EXPECT_EQ(logind.processesAsked(), std::vector<uint>{uint(::getpid())});
        }
        EXPECT_EQ(logind.sessionsAsked(), c.sessionsAsked);
        EXPECT_EQ(warnings.seen(), c.warnings);
    }
}

} // namespace
} // namespace ravlo
