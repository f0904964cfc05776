#pragma once

#include <string>

namespace ravlo::helper {

// The engine's log: one line per record on standard error, which the supervisor collects,
// in the form "HH:MM:SS LEVEL message" (local time). The supervisor keeps records that carry
// "WARNING" or "ERROR", and the notable ones that carry "slow decode", "warm decode" or
// "release ", in the engine log file. Dictated text is never logged. Safe from any thread.
class Log {
public:
    static void info(const std::string &message);
    static void warning(const std::string &message);
    static void error(const std::string &message);

private:
    static void write(const char *level, const std::string &message);
};

} // namespace ravlo::helper
