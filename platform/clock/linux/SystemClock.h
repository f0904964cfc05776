#pragma once

#include "../Clock.h"

namespace ravlo {

// The real clock: std::chrono's steady and system clocks, and QTimer-based timers with
// precise timing.
class SystemClock final : public Clock {
public:
    Instant now() const override;
    WallTime wallNow() const override;
    Timer *createTimer(QObject *parent) override;
};

} // namespace ravlo
