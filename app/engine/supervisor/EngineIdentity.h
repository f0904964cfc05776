#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>

namespace ravlo {

// The process id of the engine this application launched, so that the socket transport can
// refuse any other process listening on the engine's socket (it compares this id with the
// SO_PEERCRED pid of the connection). Under the sandbox it is the engine itself, as bubblewrap
// reports it on --info-fd, not bubblewrap's own pid.
//
// One instance per process (shared()). Written by the supervisor on the GUI thread; read from
// any thread (request tasks). Every access takes the lock.
class EngineIdentity {
public:
    static EngineIdentity &shared();

    // The engine's pid, or none while no engine launched by this application runs.
    std::optional<pid_t> pid() const;
    void setPid(std::optional<pid_t> pid);

private:
    EngineIdentity() = default;

    mutable std::mutex lock_;
    std::optional<pid_t> pid_;
};

} // namespace ravlo
