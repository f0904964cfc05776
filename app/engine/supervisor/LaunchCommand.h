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
// "daemon", "--socket" and the socket path. Under the sandbox the program is bubblewrap, with
// the options of the sandbox rules (SandboxRules.h), "--info-fd" and the pipe on which it
// reports the engine's pid, "--", then the engine and its arguments, each value one argument
// of its own (no quoting: the engine's name has a space). Without the sandbox the program is
// the engine itself with the same arguments. Either way the working folder is the data folder
// as given (not resolved) and the environment is the same.
//
// Pure functions of their inputs, apart from reading the rule text, resolving paths and
// creating the cache folder; safe from any thread.
class LaunchCommand {
public:
    struct Input {
        QString bundleFolder;  // the install folder (symbolic links allowed)
        QString engineProgram; // <bundle>/RAVLO Helper
        QString engineFolder;  // <bundle>/engine
        QString dataFolder;    // the supervisor's data folder, as given
        QString socketPath;    // <data>/strelld.sock
        QString sandboxLauncher = QStringLiteral("/usr/bin/bwrap");
        int infoFd = -1; // the descriptor bubblewrap writes {"child-pid": N} to
        QProcessEnvironment applicationEnvironment;
        qint64 supervisorPid = 0;
        // The rule text; none with an error when it cannot be read.
        std::function<std::optional<QString>(QString *error)> readRules = SandboxRules::fromRunningExecutable;
    };

    // Builds the command for `input`. When the engine cannot be sandboxed, the command starts
    // it directly and `sandboxProblem` says why (the supervisor logs it as a warning).
    static LaunchCommand make(const Input &input);

    // "-m", "rv", "daemon", "--socket", socketPath.
    static QStringList engineArguments(const QString &socketPath);

    // The names passed through from the application's environment: HOME, USER, LOGNAME,
    // TMPDIR, LANG, LC_ALL, LC_CTYPE. Nothing else of it reaches the engine.
    static const QStringList &inheritedEnvironment();

    // `from` reduced to the inherited names.
    static QProcessEnvironment engineEnvironment(const QProcessEnvironment &from);

    // The engine's whole environment: the inherited names, then PATH, RAVLO_ENGINE_DIR (the
    // engine's own files), CORVANEL_HOME (the data folder, as given), RAVLO_BUNDLED_MODELS
    // (<bundle>/models, only when that folder exists), OMP_NUM_THREADS=1 and
    // RAVLO_SUPERVISOR_PID (this application's pid).
    static QProcessEnvironment environmentFor(const Input &input);

    // The full bubblewrap argument list, or none with `problem` set when the engine cannot be
    // sandboxed: the launcher is no executable file, or the rule text cannot be read or used.
    static std::optional<QStringList> sandboxed(const Input &input, const QStringList &engineArguments,
                                                QString *problem);

    // The four sandbox parameters for `input`: BUNDLE and DATA, TMP ($TMPDIR when absolute,
    // else /tmp) and CACHE ($XDG_CACHE_HOME/Corvanel, else ~/.cache/Corvanel, created when
    // missing; TMP when it cannot be created), each resolved outside and as given inside.
    static SandboxRules::Parameters sandboxParameters(const Input &input);

    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    QString workingFolder;
    bool isSandboxed = false;
    QString sandboxProblem; // empty when sandboxed
};

} // namespace ravlo
