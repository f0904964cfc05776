#include "CommandLine.h"

namespace ravlo::helper {

const char *CommandLine::usage()
{
    return "usage: RAVLO Helper [-m rv] daemon --socket <path>";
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
        if (argument == "--socket" && i + 1 < arguments.size()) {
            line.socketPath = arguments[++i];
        } else if (argument.rfind("--socket=", 0) == 0) {
            line.socketPath = argument.substr(9);
        } else {
            error = "unknown argument \"" + argument + "\"";
            return std::nullopt;
        }
    }
    if (line.socketPath.empty()) {
        error = "the socket path is missing";
        return std::nullopt;
    }
    return line;
}

} // namespace ravlo::helper
