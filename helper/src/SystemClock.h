#pragma once

#include "Clock.h"

namespace ravlo::helper {

// The real clocks: std::chrono::steady_clock and system_clock.
class SystemClock : public Clock {
public:
    double steadySeconds() const override;
    double wallSeconds() const override;
};

} // namespace ravlo::helper
