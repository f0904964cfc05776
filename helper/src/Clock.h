#pragma once

namespace ravlo::helper {

// The engine's time seam. `steadySeconds` measures intervals (idle times, latencies) and never
// goes back; `wallSeconds` is seconds since 1970-01-01 UTC, for what is stored or reported as a
// date. Implementations are safe to call from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double steadySeconds() const = 0;
    virtual double wallSeconds() const = 0;
};

} // namespace ravlo::helper
