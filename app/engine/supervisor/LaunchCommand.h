#pragma once

#include "SandboxRules.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ravlo {

// How the engine process is started: its command line, its environment, its working folder
// and its sandbox. The engine is "<bundle>/RAVLO Helper" with the arguments "-m", "rv",
// "daemon", "--socket" and the socket path, then "--handover-fd" and the engine's end of the
// handover (EngineHandover) when there is one. Under the sandbox the program is bubblewrap, with
// the options of the sandbox rules (SandboxRules.h), then "--cap-drop ALL", the system-call
// filter ("--seccomp" and its descriptor), under root a user namespace in which the engine runs
// as an unprivileged id, "--info-fd" and the pipe on which bubblewrap reports the engine's pid,
// "--", then the engine and its arguments, each value one argument of its own (no quoting: the
// engine's name has a space).
//
// The sandbox fails closed: when it cannot be used (bubblewrap missing, the rule text unreadable
// or unusable, the engine's folder impossible to make), the command has no program and
// `sandboxProblem` says why, and no engine is started. Only the developer setting
// RAVLO_ENGINE_SANDBOX=off (`sandboxOff`) starts the engine itself, unconfined, with the same
// arguments. Either way the working folder is the data folder as given (not resolved).
//
// Pure functions of their inputs, apart from reading the rule text, resolving paths and
// creating the engine's and the cache folder; safe from any thread.
class LaunchCommand {
public:
    struct Input {
        QString bundleFolder;  // the install folder (symbolic links allowed)
        QString engineProgram; // <bundle>/RAVLO Helper
        QString engineFolder;  // <bundle>/engine
        QString dataFolder;    // the supervisor's data folder, as given
        QString socketPath;    // <data>/engine/strelld.sock
        QString sandboxLauncher = QStringLiteral("/usr/bin/bwrap");
        int infoFd = -1;     // the descriptor bubblewrap writes {"child-pid": N} to
        int seccompFd = -1;  // the descriptor bubblewrap reads the system-call filter from
        int handoverFd = -1; // the engine's end of the handover, which the engine inherits
        // Under root: the engine runs as kUnprivilegedId in a user namespace of its own (only
        // where the kernel allows one, which the launch finds out).
        bool unprivilegedUser = false;
        // The developer setting: the engine is started without its sandbox, on purpose.
        bool sandboxOff = false;
        QProcessEnvironment applicationEnvironment;
        qint64 supervisorPid = 0;
        // The rule text; none with an error when it cannot be read.
        std::function<std::optional<QString>(QString *error)> readRules = SandboxRules::fromRunningExecutable;
    };

    // The id (user and group) the engine has inside its user namespace under root: nobody.
    static constexpr int kUnprivilegedId = 65534;

    // Builds the command for `input`. When the engine cannot be sandboxed, the command has no
    // program and `sandboxProblem` says why, unless `input.sandboxOff` asks for the engine
    // itself.
    static LaunchCommand make(const Input &input);

    // Whether the environment holds the developer setting RAVLO_ENGINE_SANDBOX=off.
    static bool sandboxOffIn(const QProcessEnvironment &environment);

    // "-m", "rv", "daemon", "--socket", socketPath, and "--handover-fd", handoverFd when it is
    // a descriptor.
    static QStringList engineArguments(const QString &socketPath, int handoverFd = -1);

    // The names passed through from the application's environment: HOME, USER, LOGNAME,
    // TMPDIR, LANG, LC_ALL, LC_CTYPE. Nothing else of it reaches the engine.
    static const QStringList &inheritedEnvironment();

    // `from` reduced to the inherited names.
    static QProcessEnvironment engineEnvironment(const QProcessEnvironment &from);

    // The engine's whole environment: the inherited names, then PATH, RAVLO_ENGINE_DIR (the
    // engine's own files), CORVANEL_HOME (the data folder, as given), RAVLO_BUNDLED_MODELS
    // (<bundle>/models, only when that folder exists), OMP_NUM_THREADS=1 and
    // RAVLO_SUPERVISOR_PID (this application's pid). TMPDIR is the sandbox's own /tmp, unless
    // the sandbox is off.
    static QProcessEnvironment environmentFor(const Input &input);

    // The full bubblewrap argument list, or none with `problem` set when the engine cannot be
    // sandboxed: the launcher is no executable file, or the rule text cannot be read or used.
    static std::optional<QStringList> sandboxed(const Input &input, const QStringList &engineArguments,
                                                QString *problem);

    // The four sandbox parameters for `input`: BUNDLE and DATA, ENGINE (<data>/engine) and
    // CACHE ($XDG_CACHE_HOME/Corvanel, else ~/.cache/Corvanel), each resolved outside and as
    // given inside; ENGINE and CACHE are created (mode 0700) when missing, since bubblewrap
    // binds only folders that exist. None, with `problem` set, when one cannot be created.
    static std::optional<SandboxRules::Parameters> sandboxParameters(const Input &input, QString *problem);

    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    QString workingFolder;
    bool isSandboxed = false;
    QString sandboxProblem;             // why the engine cannot be sandboxed; empty when it is, or is off on purpose
    bool isUnconfinedOnPurpose = false; // the developer setting started the engine itself

    bool canStart() const { return !program.isEmpty(); }
};

} // namespace ravlo
