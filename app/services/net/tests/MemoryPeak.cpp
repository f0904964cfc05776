#include "MemoryPeak.h"

#include <fstream>
#include <string>

namespace ravlo::net::testing {
namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes; -1 when it cannot be read.
qint64 statusBytes(const std::string &name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ':', 0) == 0)
            return std::stoll(line.substr(name.size() + 1)) * 1024;
    }
    return -1;
}

} // namespace

MemoryPeak::MemoryPeak()
{
    // "5" resets the peak to the present resident size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    if (clear)
        startBytes_ = statusBytes("VmRSS");
}

qint64 MemoryPeak::riseBytes() const
{
    return statusBytes("VmHWM") - startBytes_;
}

} // namespace ravlo::net::testing
