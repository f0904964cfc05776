#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ravlo::helper::testing {

// The built engine executable, run as the supervisor runs it (without the sandbox):
//   RAVLO Helper -m rv daemon --socket <data>/strelld.sock [--handover-fd <descriptor>]
// with its standard error in `log()`. `start` returns once the socket accepts connections (it
// watches the folder with inotify, and the child's exit with a pidfd: no polling sleep).
class HelperProcess {
public:
    HelperProcess(std::filesystem::path executable, std::filesystem::path dataFolder);
    ~HelperProcess(); // stops the process when it still runs

    // The descriptor the engine inherits as its handover at the next start (the caller keeps
    // its own copy open until then).
    void setHandover(int fd) { handoverFd_ = fd; }
    // Throws std::runtime_error when the socket does not appear within `timeoutSeconds`.
    void start(double timeoutSeconds = 30);
    // Runs the engine expecting it to refuse to start; answers its exit status.
    int runToExit();
    // SIGTERM, then waits for the exit; answers the exit status (or 128 + signal).
    int stop();
    // SIGKILL, as a crash or the system would end it, then waits for the exit.
    void kill();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The process's peak resident memory (VmHWM in /proc/<pid>/status), in bytes.
    std::size_t peakResidentBytes() const;

    std::string socketPath() const { return (dataFolder_ / "strelld.sock").string(); }
    nlohmann::json request(const std::string &op, const nlohmann::json &params = nlohmann::json::object()) const;
    std::string raw(std::string_view bytes) const;
    std::string log() const;

private:
    void spawn();

    std::filesystem::path executable_;
    std::filesystem::path dataFolder_;
    std::filesystem::path logFile_;
    pid_t pid_ = -1;
    int handoverFd_ = -1;
};

} // namespace ravlo::helper::testing
