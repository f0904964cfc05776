/*
 * Turns the supervisor's argument list into the socket path and the optional handover descriptor.
 * `parse` goes through the list once from left to right and stops at the first argument it cannot
 * use, with the reason in `error`. The list must not hold the program's name, since its first
 * entry has to be "-m" or "daemon".
 */
#include "CommandLine.h"

#include <charconv>

namespace ravlo::helper {
namespace {

// A descriptor number: decimal digits only, within int.
std::optional<int> descriptorOf(const std::string &text)
{
    int fd = -1;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, fd);
    // "-5" parses as a number and so needs a test of its own; "12x" stops before the end and
    // "99999999999" is out of int's range, so they give nothing either.
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return std::nullopt;
    return fd;
}

} // namespace

const char *CommandLine::usage()
{
    return "usage: RAVLO Helper [-m rv] daemon --socket <path> [--handover-fd <descriptor>]";
}

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string> &arguments, std::string &error)
{
    std::size_t i = 0;
    if (i + 1 < arguments.size() && arguments[i] == "-m") {
        if (arguments[i + 1] != "rv") {
            error = "unknown module \"" + arguments[i + 1] + "\"";
            return std::nullopt;
        }
        i += 2;
    }
    if (i >= arguments.size() || arguments[i] != "daemon") {
        error = "the command \"daemon\" is missing";
        return std::nullopt;
    }
    ++i;
    CommandLine line;
    for (; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Without a value after it, "--socket" falls through to the unknown argument. An option
        // given twice keeps its last value.
        if (argument == "--socket" && i + 1 < arguments.size()) {
            line.socketPath = arguments[++i];
        } else if (argument.rfind("--socket=", 0) == 0) {
            line.socketPath = argument.substr(9);
        } else if (argument == "--handover-fd" || argument.rfind("--handover-fd=", 0) == 0) {
            const bool joined = argument != "--handover-fd";
            if (!joined && i + 1 >= arguments.size()) {
                error = "the handover descriptor is missing";
                return std::nullopt;
            }
            const std::string value = joined ? argument.substr(14) : arguments[++i];
            line.handoverFd = descriptorOf(value);
            if (!line.handoverFd) {
                error = "the handover descriptor \"" + value + "\" is not a descriptor number";
                return std::nullopt;
            }
        } else {
            error = "unknown argument \"" + argument + "\"";
            return std::nullopt;
        }
    }
    // "--socket=" with nothing behind it ends here too.
    if (line.socketPath.empty()) {
        error = "the socket path is missing";
        return std::nullopt;
    }
    return line;
}

} // namespace ravlo::helper
