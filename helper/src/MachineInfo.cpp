/*
 * Turns the kernel's text files into memory figures, a processor name and a power state. Memory
 * figures take one path: readFile fetches the whole file, kilobytes picks out one number and
 * gbOfKilobytes scales it. The object holds just the two root folders and caches no reading, so
 * two calls can give different answers.
 */
#include "MachineInfo.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ravlo::helper {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readFile(const fs::path &path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers an empty text for a file that cannot be opened; callers compare the result with fixed
// words, so such a file matches none of them.
std::string firstLine(const fs::path &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

MachineInfo::MachineInfo(fs::path proc, fs::path powerSupplies)
    : proc_(std::move(proc)), powerSupplies_(std::move(powerSupplies))
{}

std::optional<std::uint64_t> MachineInfo::kilobytes(std::string_view text, std::string_view key)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        // Without a further newline, end is the size of the text, and this step past it ends the
        // loop.
        at = end + 1;
        // The colon must follow the key directly, so a longer name with the same beginning does
        // not match. The size check comes first because it keeps the index of that colon inside
        // the line.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
            continue;
        std::size_t digits = key.size() + 1;
        while (digits < line.size() && (line[digits] == ' ' || line[digits] == '\t'))
            ++digits;
        std::uint64_t value = 0;
        const auto [ptr, error] = std::from_chars(line.data() + digits, line.data() + line.size(), value);
        // Parsing stops at the first non-digit, such as the blank before "kB". A matching line
        // without digits, or with a number beyond 64 bits, ends the search with nothing.
        if (error != std::errc() || ptr == line.data() + digits)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

double MachineInfo::gbOfKilobytes(std::uint64_t kilobytes)
{
    // For example, 16777216 kB / 1048576 = 16 GB.
    return static_cast<double>(kilobytes) / (1024.0 * 1024.0);
}

MachineInfo::Memory MachineInfo::memory() const
{
    Memory memory;
    if (const auto text = readFile(proc_ / "meminfo")) {
        if (const auto total = kilobytes(*text, "MemTotal"))
            memory.totalGb = gbOfKilobytes(*total);
        if (const auto available = kilobytes(*text, "MemAvailable"))
            memory.availableGb = gbOfKilobytes(*available);
    }
    return memory;
}

std::optional<std::string> MachineInfo::chip() const
{
    std::ifstream in(proc_ / "cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0)
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(colon + 1);
        const auto first = name.find_first_not_of(' ');
        if (first == std::string::npos)
            return std::nullopt;
        return name.substr(first);
    }
    return std::nullopt;
}

MachineInfo::ProcessMemory MachineInfo::processMemory() const
{
    ProcessMemory memory;
    if (const auto text = readFile(proc_ / "self" / "status")) {
        // A missing figure becomes 0 here, whereas memory() leaves it absent.
        memory.residentGb = gbOfKilobytes(kilobytes(*text, "VmRSS").value_or(0));
        memory.peakGb = gbOfKilobytes(kilobytes(*text, "VmHWM").value_or(0));
    }
    return memory;
}

bool MachineInfo::onBattery() const
{
    bool discharging = false;
    bool externalPower = false;
    std::error_code error;
    // With the error code, a missing or unreadable folder ends the loop instead of throwing, and
    // the answer is then false.
    for (fs::directory_iterator it(powerSupplies_, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string type = firstLine(it->path() / "type");
        if (type == "Mains" || type == "USB") {
            if (firstLine(it->path() / "online") == "1")
                externalPower = true;
        } else if (type == "Battery" && firstLine(it->path() / "status") == "Discharging") {
            discharging = true;
        }
    }
    // One online supply outweighs a discharging battery, in whatever order the folder lists them.
    return discharging && !externalPower;
}

} // namespace ravlo::helper
