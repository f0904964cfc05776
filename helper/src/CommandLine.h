#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ravlo::helper {

// The engine's command line, as the supervisor gives it:
//
//   RAVLO Helper -m rv daemon --socket <path>
//
// "-m rv" (the module to run) may be left out; "--socket=<path>" is the same as
// "--socket <path>".
struct CommandLine {
    std::string socketPath;

    // Nothing, and `error` set, when the arguments are not of that form.
    static std::optional<CommandLine> parse(const std::vector<std::string> &arguments, std::string &error);
    static const char *usage();
};

} // namespace ravlo::helper
