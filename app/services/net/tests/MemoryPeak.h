#pragma once

#include <QtGlobal>

namespace ravlo::net::testing {

// How far this process's resident memory has risen, at its highest, since the gauge was made.
// Making it resets the kernel's record of the peak (VmHWM, through /proc/self/clear_refs) and
// notes the resident size (VmRSS); riseBytes() is the peak since then less that size. It sees
// every thread of the process, a test's servers included.
class MemoryPeak {
public:
    MemoryPeak();

    bool usable() const { return startBytes_ >= 0; } // false: the peak could not be reset or read
    qint64 riseBytes() const;

private:
    qint64 startBytes_ = -1;
};

} // namespace ravlo::net::testing
