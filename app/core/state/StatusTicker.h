#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace ravlo {

class Clock;
class Timer;

// The heartbeat of the state object: every 3.0 s on the clock, one status tick runs its steps
// in this order, each asynchronous step finishing before the next begins:
//   1. refresh the permissions;
//   2. repair the hot keys;
//   3. refresh the engine status (asynchronous);
//   4. count the tick; on every fifth tick while a history view is visible, refresh the
//      history (asynchronous);
//   5. check the readiness announcement;
//   6. check the automatic precision.
// A round trip is never started while the previous one of its kind is in flight, so that a
// stalled engine (whose status answers only at its 8 s limit) does not gather a blocked thread
// per tick: a tick that finds the status refresh still running does steps 1 and 2 only and is
// not counted; a fifth tick that finds the history refresh still running goes on to step 5
// without it. Every continuation is dropped once the ticker is gone. GUI thread only.
class StatusTicker : public QObject {
    Q_OBJECT
public:
    // The steps a tick runs; the asynchronous ones call `done` (at once or later, on the GUI
    // thread) when they have finished, whether they succeeded or not: until then the step is
    // in flight.
    struct Steps {
        std::function<void()> refreshPermissions;
        std::function<void()> repairHotkeys;
        std::function<void(std::function<void()> done)> refreshStatus;
        std::function<void(std::function<void()> done)> refreshHistory;
        std::function<void()> announceReadiness;
        std::function<void()> checkPrecision;
    };

    static constexpr std::chrono::milliseconds kInterval{3000};
    static constexpr int kHistoryEvery = 5; // ticks between history refreshes (15 s)

    // Every step must be set. The clock must outlive the ticker.
    StatusTicker(Clock &clock, Steps steps, QObject *parent = nullptr);
    ~StatusTicker() override;

    // Starts the repeating timer (the first tick comes 3.0 s later); stop() invalidates it.
    void start();
    void stop();
    bool isRunning() const;

    // Ticks counted so far (raised after each tick's status refresh).
    int pollTick() const { return pollTick_; }

    // Visible views that show the history: watchHistory() when one appears, unwatchHistory()
    // when it disappears (never below 0).
    int historyWatchers() const { return historyWatchers_; }
    void watchHistory() { ++historyWatchers_; }
    void unwatchHistory();

    // One tick, as the timer runs it.
    void tick();

private:
    void afterStatus();
    void finishTick();

    Steps steps_;
    Timer *timer_;
    int pollTick_ = 0;
    int historyWatchers_ = 0;
    bool statusInFlight_ = false;
    bool historyInFlight_ = false;
};

} // namespace ravlo
