#pragma once

#include "LaunchCommand.h"

#include <QString>

#include <optional>
#include <sys/types.h>

class QProcess;
class QThread;

namespace ravlo {

// One start of the engine process, in the steps that may wait: the data folder is made private
// to its owner, the command is made (LaunchCommand: the rule text is read, the cache folder
// made), the process is started, and under the sandbox bubblewrap's report of the engine's own
// pid is read from its --info-fd pipe. run() works on a worker thread (Pool::engine) and blocks
// it for as long as these take: the report is waited for at most 2 s after the process has
// started. The value it answers says what the launch ended with.
struct EngineLaunch {
    // The process (bubblewrap's, when sandboxed), moved to the thread given to run() and
    // without a parent: whoever receives the launch owns it, and connects to its output and
    // its exit. Null when no process was started. When the sandbox did not report the
    // engine's pid, the process has been killed but its exit and output are still to come.
    QProcess *process = nullptr;
    // The engine's own pid; none when the launch failed.
    std::optional<pid_t> enginePid;
    bool sandboxed = false;
    // Why the engine is started without its sandbox (the command says so); empty when it runs
    // under it or when no command was made.
    QString sandboxProblem;
    // Why no engine runs, for the user ("the data folder ... could not be made private to
    // you", the process's start error, ...); empty when the engine runs.
    QString failure;

    bool succeeded() const { return enginePid.has_value(); }

    // Starts the engine as `input` says (its infoFd is set here); the started process is
    // handed to `home`, the thread of its future owner.
    static EngineLaunch run(LaunchCommand::Input input, QThread *home);
};

} // namespace ravlo
