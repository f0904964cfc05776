// The tray presence on the session bus (scripts/test starts one), with a stand-in of the
// desktop's StatusNotifierItem watcher: the contract every backend keeps, the answers the
// watcher can give, and a watcher that does not answer. The test application has no Qt
// platform, so the X display's tray plays no part here.

#include "StatusNotifierWatcherStandIn.h"
#include "TrayPresenceContract.h"

#include "clock/fake/ManualClock.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"
#include "tray/linux/LinuxTrayPresence.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ravlo {
namespace {

using testing::StatusNotifierWatcherStandIn;

// How long an answer over the session bus may take on a busy machine before a test gives up.
constexpr std::chrono::seconds kPatience{30};

class StatusNotifierTrayPresenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    // A watcher on the session bus that answers `value` (an error when none), or a failed test.
    static std::unique_ptr<StatusNotifierWatcherStandIn> startWatcher(std::optional<QVariant> value)
    {
        auto watcher = std::make_unique<StatusNotifierWatcherStandIn>();
        watcher->setValue(std::move(value));
        if (const auto problem = watcher->start()) {
            ADD_FAILURE() << problem->toStdString();
            return nullptr;
        }
        return watcher;
    }

    static bool wait(const std::function<bool()> &done) { return waitUntil(done, kPatience); }

    // The clock never moves in these tests unless a test moves it: whatever settles, settles
    // by an answer from the bus, not by the time-out.
    ManualClock clock;
};

// Hosts that come and go are followed both through the watcher's signals and through its name:
// a watcher that starts with a host registered, and one that quits.
TEST_F(StatusNotifierTrayPresenceTest, KeepsTheTrayPresenceContract)
{
    {
        SCOPED_TRACE("the watcher announces hosts");
        const auto watcher = startWatcher(false);
        ASSERT_TRUE(watcher);
        LinuxTrayPresence presence(clock, QDBusConnection::sessionBus());
        testing::checkTrayPresenceContract(
            {presence, [&] { watcher->hostRegisters(); }, [&] { watcher->hostUnregisters(); }, wait});
    }
    {
        SCOPED_TRACE("the watcher starts and quits");
        // No watcher at all when the presence is made: the bus's answer settles it at once.
        std::unique_ptr<StatusNotifierWatcherStandIn> watcher;
        LinuxTrayPresence presence(clock, QDBusConnection::sessionBus());
        testing::checkTrayPresenceContract(
            {presence, [&] { watcher = startWatcher(true); }, [&] { watcher.reset(); }, wait});
    }
    EXPECT_EQ(clock.activeTimerCount(), 0) << "settled without waiting for the time-out";
}

TEST_F(StatusNotifierTrayPresenceTest, AHostIsOnlyAWatcherThatAnswersTrue)
{
    struct Case {
        const char *name;
        bool watcher;
        std::optional<QVariant> value;
        QDBusConnection bus;
        bool host;
    };
    const std::vector<Case> cases{
        {"true", true, QVariant(true), QDBusConnection::sessionBus(), true},
        {"false", true, QVariant(false), QDBusConnection::sessionBus(), false},
        {"a string", true, QVariant(QStringLiteral("true")), QDBusConnection::sessionBus(), false},
        {"a number", true, QVariant(1u), QDBusConnection::sessionBus(), false},
        {"an error", true, std::nullopt, QDBusConnection::sessionBus(), false},
        {"no watcher", false, std::nullopt, QDBusConnection::sessionBus(), false},
        {"no bus", false, std::nullopt, QDBusConnection(QStringLiteral("ravlo-no-bus")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto watcher = c.watcher ? startWatcher(c.value) : nullptr;
        ASSERT_EQ(bool(watcher), c.watcher);
        LinuxTrayPresence presence(clock, c.bus);
        std::vector<bool> changes;
        QObject::connect(&presence, &TrayPresence::hostAvailableChanged,
                         [&](bool available) { changes.push_back(available); });
        ASSERT_TRUE(waitUntil([&] { return presence.settled(); }, kPatience));
        EXPECT_EQ(presence.hostAvailable(), c.host);
        EXPECT_EQ(changes, c.host ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

// A watcher that owns its name but does not answer must not keep the presence from settling,
// nor block anything: after the time-out there is no host, and a late answer still counts.
TEST_F(StatusNotifierTrayPresenceTest, AWatcherThatDoesNotAnswerCountsAsNoHostUntilItDoes)
{
    const auto watcher = startWatcher(false);
    ASSERT_TRUE(watcher);
    watcher->holdQuestions();
    LinuxTrayPresence presence(clock, QDBusConnection::sessionBus());
    std::vector<bool> changes;
    int settledSignals = 0;
    QObject::connect(&presence, &TrayPresence::hostAvailableChanged,
                     [&](bool available) { changes.push_back(available); });
    QObject::connect(&presence, &TrayPresence::settledChanged, [&] { ++settledSignals; });

    ASSERT_TRUE(waitUntil([&] { return watcher->held() == 1; }, kPatience)) << "the question reached the watcher";
    EXPECT_FALSE(presence.settled());
    clock.advance(TrayPresence::kSettleTimeout - std::chrono::milliseconds(1));
    EXPECT_FALSE(presence.settled());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(presence.settled());
    EXPECT_EQ(settledSignals, 1);
    EXPECT_FALSE(presence.hostAvailable());

    watcher->answerHeld(0, true);
    ASSERT_TRUE(waitUntil([&] { return presence.hostAvailable(); }, kPatience));
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(settledSignals, 1);
}

// When the watcher announces a change while the presence's question is on its way, the answer
// to the older question is not taken for the newer one's.
TEST_F(StatusNotifierTrayPresenceTest, AnAnswerToAnOlderQuestionIsNotTaken)
{
    const auto watcher = startWatcher(false);
    ASSERT_TRUE(watcher);
    watcher->holdQuestions();
    LinuxTrayPresence presence(clock, QDBusConnection::sessionBus());
    std::vector<bool> changes;
    QObject::connect(&presence, &TrayPresence::hostAvailableChanged,
                     [&](bool available) { changes.push_back(available); });
    ASSERT_TRUE(waitUntil([&] { return watcher->held() == 1; }, kPatience));
    watcher->hostUnregisters();
    ASSERT_TRUE(waitUntil([&] { return watcher->held() == 2; }, kPatience)) << "asked again";

    watcher->answerHeld(0, true);
    watcher->answerHeld(1, false);
    ASSERT_TRUE(waitUntil([&] { return presence.settled(); }, kPatience));
    EXPECT_FALSE(presence.hostAvailable());
    EXPECT_EQ(changes, std::vector<bool>{}) << "the stale true was never shown";
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace
} // namespace ravlo
