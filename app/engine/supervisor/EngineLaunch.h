#pragma once

#include "LaunchCommand.h"
#include "engine/protocol/EngineHandover.h"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

class QProcess;
class QThread;

namespace ravlo {

// One start of the engine process, in the steps that may wait: the data folder is made private
// to its owner, the engine's handover (EngineHandover) and the system-call filter (SyscallFilter)
// are made, the command is made (LaunchCommand: the rule text is read, the engine's and the cache
// folder made), the process is started, and under the sandbox bubblewrap's report of the
// engine's own pid is read from its --info-fd pipe. run() works on a worker thread (Pool::engine)
// and blocks it for as long as these take: the report is waited for at most 10 s after the
// process has started. The value it answers says what the launch ended with.
//
// It fails closed: when the sandbox cannot be used (no command, no filter, or bubblewrap failing
// before it made the engine's process), no engine runs and `sandboxUnavailable` is set.
struct EngineLaunch {
    // The process (bubblewrap's, when sandboxed), moved to the thread given to run() and
    // without a parent: whoever receives the launch owns it, and connects to its output and
    // its exit. Null when no engine runs.
    QProcess *process = nullptr;
    // The engine's own pid; none when the launch failed.
    std::optional<pid_t> enginePid;
    // The application's end of the engine's handover; null when the launch failed.
    std::shared_ptr<const EngineHandover> handover;
    bool sandboxed = false;
    // The developer setting started the engine without its sandbox.
    bool unconfinedOnPurpose = false;
    // The sandbox could not be used, so no engine was started; `failure` says why.
    bool sandboxUnavailable = false;
    // Why no engine runs ("the data folder ... could not be made private to you", the
    // process's start error, why the sandbox is not available, ...); empty when it runs.
    QString failure;

    bool succeeded() const { return enginePid.has_value(); }

    // Starts the engine as `input` says (its infoFd and handoverFd are set here); the started
    // process is handed to `home`, the thread of its future owner.
    static EngineLaunch run(LaunchCommand::Input input, QThread *home);
};

} // namespace ravlo
