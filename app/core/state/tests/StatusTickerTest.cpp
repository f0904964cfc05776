#include "core/state/StatusTicker.h"

#include "clock/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace std::chrono_literals;
using namespace ravlo;

namespace {

// A ticker whose steps write their names into `calls`; the asynchronous steps finish when the
// test says so (or at once when `immediate`).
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
        if (immediate)
            done();
        else
            pending.push_back(std::move(done));
    }

    ManualClock clock;
    QStringList calls;
    bool immediate = true;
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
