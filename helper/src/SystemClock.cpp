/*
 * Reads the standard clocks as fractional seconds: steady readings suit measuring intervals, while
 * wall time can jump when the system clock is set.
 */
#include "SystemClock.h"

#include <chrono>

namespace ravlo::helper {

double SystemClock::steadySeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallSeconds() const
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace ravlo::helper
