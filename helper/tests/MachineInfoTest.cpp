// Memory, chip and power source read from /proc and /sys (here from folders made by the test).

#include "MachineInfo.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ravlo::helper {
namespace {

// Each test lays out small text files in the shape of the kernel's own and points a MachineInfo at
// them, the first path standing for /proc and the second for the power supplies. The helper makes
// the parent folders, so a case creates just the files it needs.
void write(const std::filesystem::path &path, const std::string &text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(MachineInfoTest, ReadsMemoryChipAndProcessFigures)
{
    testing::TempFolder folder;
    const auto proc = folder.path() / "proc";
    // The files count in kB: 16777216 / 1024 / 1024 is 16 GB. MemFree differs from MemAvailable to
    // show which one is read.
    write(proc / "meminfo", "MemTotal:       16777216 kB\nMemFree:  1 kB\nMemAvailable:    8388608 kB\n");
    write(proc / "cpuinfo", "processor\t: 0\nmodel name\t: Test CPU 3000\n");
    // VmHWM is the peak and VmRSS the present size.
    write(proc / "self" / "status", "Name:\tx\nVmHWM:\t  2097152 kB\nVmRSS:\t  1048576 kB\n");
    const MachineInfo info(proc, folder.path() / "none");
    EXPECT_DOUBLE_EQ(info.memory().totalGb.value_or(-1), 16.0);
    EXPECT_DOUBLE_EQ(info.memory().availableGb.value_or(-1), 8.0);
    EXPECT_EQ(info.chip().value_or(""), "Test CPU 3000");
    EXPECT_DOUBLE_EQ(info.processMemory().residentGb, 1.0);
    EXPECT_DOUBLE_EQ(info.processMemory().peakGb, 2.0);
    EXPECT_FALSE(info.onBattery());

    // Missing files leave the optional figures unset and the process figures at zero; nothing
    // throws.
    const MachineInfo missing(folder.path() / "nothing", folder.path() / "none");
    EXPECT_FALSE(missing.memory().totalGb);
    EXPECT_FALSE(missing.chip());
    EXPECT_EQ(missing.processMemory().residentGb, 0.0);
}

TEST(MachineInfoTest, IsOnBatteryOnlyWhileDischargingWithoutMains)
{
    struct Case {
        std::string mainsOnline, batteryStatus;
        bool onBattery;
    };
    // An empty first value creates no mains supply at all, and a discharging battery then counts
    // as battery power, just as with mains offline.
    const std::vector<Case> cases = {
        {"0", "Discharging", true}, {"1", "Discharging", false}, {"0", "Charging", false}, {"", "Discharging", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mainsOnline + " " + c.batteryStatus);
        testing::TempFolder folder;
        if (!c.mainsOnline.empty()) {
            write(folder.path() / "AC" / "type", "Mains\n");
            write(folder.path() / "AC" / "online", c.mainsOnline + "\n");
        }
        write(folder.path() / "BAT0" / "type", "Battery\n");
        write(folder.path() / "BAT0" / "status", c.batteryStatus + "\n");
        EXPECT_EQ(MachineInfo(folder.path(), folder.path()).onBattery(), c.onBattery);
    }
}

} // namespace
} // namespace ravlo::helper
