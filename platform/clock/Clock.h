#pragma once

#include "Timer.h"

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace ravlo {

// The one seam for time. Every delay, timeout and periodic timer of the application goes
// through a Clock, so that tests can run on a ManualClock and move time by hand instead of
// sleeping. `now()` is monotonic (seconds since boot on the system clock) and may be read from
// any thread; timers are made and used on the thread that owns the clock's users.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using Instant = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual WallTime wallNow() const = 0;

    // A new, stopped timer owned by `parent` (or by the caller when parent is null).
    virtual Timer *createTimer(QObject *parent) = 0;

    // Runs `action` once after `delay`, unless `context` is destroyed first.
    void singleShot(Duration delay, QObject *context, std::function<void()> action);

    // Seconds between two instants of this clock, as a double.
    static double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

    // The real clock of the process.
    static Clock &system();
};

} // namespace ravlo
