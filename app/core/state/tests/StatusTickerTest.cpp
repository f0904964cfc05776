#include "core/state/StatusTicker.h"

#include "clock/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace std::chrono_literals;
using namespace ravlo;

namespace {

// A ticker whose steps write their names into `calls`; the asynchronous steps finish when the
// test says so (or at once when `immediate` and the step is not `held`), like a request to an
// engine that does not answer.
class StatusTickerTest : public ::testing::Test {
protected:
    StatusTickerTest()
    {
        StatusTicker::Steps steps;
        steps.refreshPermissions = [this] { calls << "permissions"; };
        steps.repairHotkeys = [this] { calls << "hotkeys"; };
        steps.refreshStatus = [this](std::function<void()> done) { step("status", std::move(done)); };
        steps.refreshHistory = [this](std::function<void()> done) { step("history", std::move(done)); };
        steps.announceReadiness = [this] { calls << "readiness"; };
        steps.checkPrecision = [this] { calls << "precision"; };
        ticker = std::make_unique<StatusTicker>(clock, std::move(steps));
    }

    void step(const QString &name, std::function<void()> done)
    {
        calls << name;
        if (immediate && !held.contains(name))
            done();
        else
            pending.push_back(std::move(done));
    }

    ManualClock clock;
    QStringList calls;
    bool immediate = true;
    QStringList held;
    std::vector<std::function<void()>> pending;
    std::unique_ptr<StatusTicker> ticker;
};

} // namespace

TEST_F(StatusTickerTest, TicksEveryThreeSecondsInTheFixedOrder)
{
    ticker->start();
    clock.advance(2999ms);
    EXPECT_TRUE(calls.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(calls, QStringList({"permissions", "hotkeys", "status", "readiness", "precision"}));
    clock.advance(3s);
    EXPECT_EQ(calls.size(), 10);
    EXPECT_EQ(ticker->pollTick(), 2);
    ticker->stop();
    clock.advance(30s);
    EXPECT_EQ(calls.size(), 10);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(StatusTickerTest, TheRestOfATickWaitsForTheStatusRoundTrip)
{
    immediate = false;
    ticker->tick();
    EXPECT_EQ(calls, QStringList({"permissions", "hotkeys", "status"}));
    EXPECT_EQ(ticker->pollTick(), 0);
    pending.front()();
    EXPECT_EQ(calls, QStringList({"permissions", "hotkeys", "status", "readiness", "precision"}));
    EXPECT_EQ(ticker->pollTick(), 1);
}

TEST_F(StatusTickerTest, RefreshesTheHistoryOnEveryFifthTickWhileWatched)
{
    for (int i = 0; i < 5; ++i)
        ticker->tick();
    EXPECT_FALSE(calls.contains("history")); // nobody watches

    ticker->watchHistory();
    immediate = false;
    for (int i = 0; i < 5; ++i) {
        ticker->tick();
        pending.back()();
    }
    // Tick 10: status, then the history, and only after it the readiness.
    EXPECT_EQ(calls.mid(calls.size() - 4), QStringList({"permissions", "hotkeys", "status", "history"}));
    pending.back()();
    EXPECT_EQ(calls.mid(calls.size() - 2), QStringList({"readiness", "precision"}));
    EXPECT_EQ(calls.count("history"), 1);

    ticker->unwatchHistory();
    ticker->unwatchHistory(); // never below 0
    EXPECT_EQ(ticker->historyWatchers(), 0);
}

TEST_F(StatusTickerTest, ARoundTripEndingAfterTheTickerIsGoneDoesNothing)
{
    immediate = false;
    ticker->tick();
    ticker.reset();
    pending.front()();
    EXPECT_EQ(calls, QStringList({"permissions", "hotkeys", "status"}));
}

// A status round trip that does not answer (a stalled engine) is not joined by another one per
// tick: the ticks meanwhile refresh the permissions and the hot keys only, and are not counted.
TEST_F(StatusTickerTest, NoStatusRoundTripStartsWhileThePreviousOneIsInFlight)
{
    immediate = false;
    ticker->start();
    for (int i = 0; i < 4; ++i)
        clock.advance(StatusTicker::kInterval);
    EXPECT_EQ(calls.count("status"), 1);
    EXPECT_EQ(calls.count("permissions"), 4);
    EXPECT_EQ(calls.count("hotkeys"), 4);
    EXPECT_FALSE(calls.contains("readiness"));
    EXPECT_EQ(ticker->pollTick(), 0);

    ASSERT_EQ(pending.size(), 1u);
    pending.front()(); // it ends at last: the tick it began finishes
    EXPECT_EQ(calls.mid(calls.size() - 2), QStringList({"readiness", "precision"}));
    EXPECT_EQ(ticker->pollTick(), 1);

    clock.advance(StatusTicker::kInterval);
    EXPECT_EQ(calls.mid(calls.size() - 3), QStringList({"permissions", "hotkeys", "status"}));
    EXPECT_EQ(calls.count("status"), 2);
}

// A history round trip still in flight on the next fifth tick is not joined by a second one;
// that tick goes on to the readiness and precision checks without it.
TEST_F(StatusTickerTest, NoHistoryRoundTripStartsWhileThePreviousOneIsInFlight)
{
    held = {"history"};
    ticker->watchHistory();
    for (int i = 0; i < 5; ++i)
        ticker->tick();
    EXPECT_EQ(calls.count("history"), 1);
    EXPECT_EQ(calls.count("readiness"), 4) << "tick 5 waits for its history";

    for (int i = 0; i < 5; ++i)
        ticker->tick();
    EXPECT_EQ(calls.count("history"), 1);
    EXPECT_EQ(calls.mid(calls.size() - 5), QStringList({"permissions", "hotkeys", "status", "readiness", "precision"}));
    EXPECT_EQ(ticker->pollTick(), 10);

    ASSERT_EQ(pending.size(), 1u);
    pending.front()();
    EXPECT_EQ(calls.count("readiness"), 10);
    for (int i = 0; i < 5; ++i)
        ticker->tick();
    EXPECT_EQ(calls.count("history"), 2) << "tick 15 refreshes the history again";
}
