#pragma once

#include "Clock.h"

#include <atomic>

namespace ravlo::helper::testing {

// A clock that moves only when told to: steady time starts at 1000 s, wall time at
// 2026-01-05 00:00:00 UTC (a Monday). Safe from any thread.
class ManualClock : public Clock {
public:
    double steadySeconds() const override { return 1000.0 + offset_.load(); }
    double wallSeconds() const override { return kWallStart + offset_.load(); }
    void advance(double seconds) { offset_.store(offset_.load() + seconds); }

    static constexpr double kWallStart = 1767571200.0;

private:
    std::atomic<double> offset_{0.0};
};

} // namespace ravlo::helper::testing
