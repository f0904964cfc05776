#pragma once

#include "../Clock.h"

#include <QPointer>

#include <vector>

namespace ravlo {

// A clock that moves only when a test calls advance(). Timers fire in the order of their due
// times while time is advanced, each seeing now() equal to its due time, so code that waits
// 3 s or 300 s is tested without sleeping. Single-threaded: use it on the test's thread.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;

    Instant now() const override { return now_; }
    WallTime wallNow() const override { return wallStart_ + (now_ - start_); }
    Timer *createTimer(QObject *parent) override;

    // Moves time forward by `step`, firing every timer that falls due on the way.
    void advance(Duration step);

    // Sets the wall-clock time that corresponds to the current instant.
    void setWallNow(WallTime wall) { wallStart_ = wall - (now_ - start_); }

    // Timers that are running now (for tests that check nothing is left behind).
    int activeTimerCount() const;

private:
    class ManualTimer;
    friend class ManualTimer;

    ManualTimer *nextDue(Instant limit) const;

    Instant start_;
    Instant now_;
    WallTime wallStart_;
    std::vector<ManualTimer *> timers_;
    unsigned long long sequence_ = 0;
};

} // namespace ravlo
