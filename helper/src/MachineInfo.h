#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ravlo::helper {

// What the engine reports about the machine, read from /proc and /sys at each call. Memory is
// in GB of 2^30 bytes (as memory is sold). A figure that cannot be read is absent; nothing
// here throws. Inside the sandbox /sys may be missing: then the machine counts as plugged in.
class MachineInfo {
public:
    struct Memory {
        std::optional<double> totalGb;
        std::optional<double> availableGb;
    };
    struct ProcessMemory {
        double residentGb = 0; // VmRSS of this process
        double peakGb = 0;     // VmHWM, the most it has held
    };

    explicit MachineInfo(std::filesystem::path proc = "/proc",
                         std::filesystem::path powerSupplies = "/sys/class/power_supply");

    Memory memory() const;
    std::optional<std::string> chip() const;
    ProcessMemory processMemory() const;
    // True when a battery reports "Discharging" and no mains or USB supply is online.
    bool onBattery() const;

    // The number of "<key>: <n> kB" in /proc/meminfo or /proc/self/status text.
    static std::optional<std::uint64_t> kilobytes(std::string_view text, std::string_view key);
    static double gbOfKilobytes(std::uint64_t kilobytes);

private:
    std::filesystem::path proc_;
    std::filesystem::path powerSupplies_;
};

} // namespace ravlo::helper
