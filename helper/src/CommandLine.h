#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ravlo::helper {

// The engine's command line, as the supervisor gives it:
//
//   RAVLO Helper -m rv daemon --socket <path> [--handover-fd <descriptor>]
//
// "-m rv" (the module to run) may be left out; "--socket=<path>" is the same as
// "--socket <path>", and "--handover-fd=<descriptor>" as "--handover-fd <descriptor>". The
// handover is the descriptor, inherited from the supervisor, on which the application hands
// over its own connections (see Handover.h).
struct CommandLine {
    std::string socketPath;
    std::optional<int> handoverFd;

    // Nothing, and `error` set, when the arguments are not of that form.
    static std::optional<CommandLine> parse(const std::vector<std::string> &arguments, std::string &error);
    static const char *usage();
};

} // namespace ravlo::helper
