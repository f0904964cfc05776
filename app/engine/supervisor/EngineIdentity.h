#pragma once

#include "engine/protocol/EngineHandover.h"

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>

namespace ravlo {

// The process id of the engine this application launched, so that the socket transport can
// refuse any other process listening on the engine's socket (it compares this id with the
// SO_PEERCRED pid of the connection). Under the sandbox it is the engine itself, as bubblewrap
// reports it on --info-fd, not bubblewrap's own pid. Beside it, once the engine listens, its
// handover, over which the transport hands the engine its connections.
//
// One instance per process (shared()). Written by the supervisor on the GUI thread; read from
// any thread (request tasks). Every access takes the lock.
class EngineIdentity {
public:
    static EngineIdentity &shared();

    // The engine's pid, or none while no engine launched by this application runs.
    std::optional<pid_t> pid() const;
    // Its handover; null while no engine runs or before it listens.
    std::shared_ptr<const EngineHandover> handover() const;
    // A running engine's pid and handover; none (and no handover) once it has stopped.
    void setPid(std::optional<pid_t> pid, std::shared_ptr<const EngineHandover> handover = nullptr);

private:
    EngineIdentity() = default;

    mutable std::mutex lock_;
    std::optional<pid_t> pid_;
    std::shared_ptr<const EngineHandover> handover_;
};

} // namespace ravlo
