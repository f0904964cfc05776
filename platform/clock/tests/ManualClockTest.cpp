/*
 * Checks the hand-moved clock through its public interface: firing order, the time seen inside a
 * callback, restarts, and what happens when a context or the clock is destroyed first. No test
 * sleeps; callbacks run inside advance(), so results can be checked right after it returns.
 */
#include "clock/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using ravlo::Clock;
using ravlo::ManualClock;
using ravlo::Timer;

namespace {

double secondsSince(const ManualClock &clock, Clock::Instant start)
{
    return Clock::seconds(clock.now() - start);
}

} // namespace

TEST(ManualClock, FiresTimersInDueOrderAtTheirDueTime)
{
    ManualClock clock;
    const auto start = clock.now();
    QObject owner;
    std::vector<std::pair<char, double>> fired;
    // Made in the order 3 s, 1 s, 2 s, so firing in creation order would fail.
    clock.singleShot(3s, &owner, [&] { fired.push_back({'c', secondsSince(clock, start)}); });
    clock.singleShot(1s, &owner, [&] { fired.push_back({'a', secondsSince(clock, start)}); });
    clock.singleShot(2s, &owner, [&] { fired.push_back({'b', secondsSince(clock, start)}); });

    clock.advance(2500ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], (std::pair<char, double>{'a', 1.0}));
    EXPECT_EQ(fired[1], (std::pair<char, double>{'b', 2.0}));
    EXPECT_DOUBLE_EQ(secondsSince(clock, start), 2.5);

    // Lands exactly on 3 s: a timer due at the end of the step still fires.
    clock.advance(500ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].first, 'c');
}

TEST(ManualClock, RepeatingTimerFiresEveryIntervalAndRestartMovesIt)
{
    ManualClock clock;
    QObject owner;
    Timer *timer = clock.createTimer(&owner);
    int ticks = 0;
    QObject::connect(timer, &Timer::timeout, &owner, [&] { ++ticks; });
    timer->start(3s);
    clock.advance(9s);
    EXPECT_EQ(ticks, 3);

    clock.advance(2s);
    timer->start(3s); // restart at 11 s: next tick at 14 s, not 12 s
    clock.advance(2s);
    EXPECT_EQ(ticks, 3);
    clock.advance(1s);
    EXPECT_EQ(ticks, 4);

    timer->stop();
    clock.advance(10s);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(ManualClock, SingleShotDoesNothingOnceItsContextIsGone)
{
    ManualClock clock;
    bool ran = false;
    {
        auto context = std::make_unique<QObject>();
        // The timer is a child of the context, so it dies with it at the end of this block, before
        // it is due.
        clock.singleShot(1s, context.get(), [&] { ran = true; });
    }
    clock.advance(5s);
    EXPECT_FALSE(ran);
}

TEST(ManualClock, TimerStartedFromATimeoutFiresWithinTheSameAdvance)
{
    ManualClock clock;
    const auto start = clock.now();
    QObject owner;
    double second = -1;
    // The inner timer starts while now() is 1 s, so it is due at 2 s, inside the 5 s step.
    clock.singleShot(1s, &owner, [&] { clock.singleShot(1s, &owner, [&] { second = secondsSince(clock, start); }); });
    clock.advance(5s);
    EXPECT_DOUBLE_EQ(second, 2.0);
}

TEST(ManualClock, TimersOutlivingTheClockAreHarmless)
{
    QObject owner;
    Timer *timer = nullptr;
    {
        ManualClock clock;
        timer = clock.createTimer(&owner);
        // The owner was made before the clock, so the running timer is still there after the clock
        // has gone.
        timer->start(1s);
    }
    EXPECT_FALSE(timer->isActive());
    timer->start(1s); // must not touch the destroyed clock
    EXPECT_FALSE(timer->isActive());
}
