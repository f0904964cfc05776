#pragma once

#include "EngineLogFile.h"
#include "LaunchCommand.h"
#include "engine/protocol/EngineHandover.h"
#include "engine/seal/EngineTrust.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

class QProcess;

namespace ravlo {

class BundleSeal;
class Clock;
struct EngineLaunch;

// Owns the speech engine process, "<bundle>/RAVLO Helper": refuses engine files it cannot
// trust (EngineTrust, BundleSeal), launches the engine under its bubblewrap sandbox
// (LaunchCommand, EngineLaunch) and never without it (a sandbox that cannot be used is said once
// in lastError and the log, and the engine is not started), collects its output into `recentLog` and logs/engine.log,
// restarts it after an unexpected exit with a delay of 1 s that doubles up to 30 s (until
// resetBackoff()), says when the engine it launched listens on its socket (engineListening), and
// stops it when asked. The engine's own pid goes to EngineIdentity for the
// transport's peer check, and its handover once it listens.
//
// Lives on the GUI thread and is used only there. The launch itself, which waits for the
// process to start and for the sandbox to report the engine's pid, runs on Pool::engine; its
// outcome comes back to this thread, and only then do isRunning and lastError change. Published
// members notify on every assignment. `lastError` is a null QString while all is well. The
// delays and the stop's polling run on the Clock given in the options.
class DaemonSupervisor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(int restartCount READ restartCount NOTIFY restartCountChanged)
    Q_PROPERTY(QStringList recentLog READ recentLog NOTIFY recentLogChanged)

public:
    struct Options {
        QString supportFolder; // the data folder
        QString bundleFolder;  // empty: the folder of the running executable
        QString engineLogFile; // empty: EngineLogFile::defaultPath()
        QString sandboxLauncher = QStringLiteral("/usr/bin/bwrap");
        // The developer setting RAVLO_ENGINE_SANDBOX=off: the engine runs unconfined, on purpose,
        // and every launch says so loudly.
        bool sandboxOff = LaunchCommand::sandboxOffIn(QProcessEnvironment::systemEnvironment());
        Clock *clock = nullptr;     // null: Clock::system()
        BundleSeal *seal = nullptr; // null: BundleSeal::shared()
    };

    static constexpr int kRecentLines = 400;
    static constexpr std::chrono::milliseconds kFirstBackoff{1000};
    static constexpr std::chrono::milliseconds kLongestBackoff{30000};
    static constexpr std::chrono::milliseconds kStopGrace{2000};
    static constexpr std::chrono::milliseconds kStopPoll{20};

    explicit DaemonSupervisor(const QString &support, QObject *parent = nullptr);
    explicit DaemonSupervisor(const Options &options, QObject *parent = nullptr);
    ~DaemonSupervisor() override;

    // Launches the engine unless one is running or being launched; returns before the launch
    // has ended, which reports through lastError, isRunning, recentLog and the analytics
    // signals. Never throws.
    void start();
    // Stops the engine at the application's request: SIGTERM, then SIGKILL when it still runs
    // 2 s later. Blocks its caller (running a local event loop without user input) until the
    // engine has exited or been killed; a launch in flight is waited for first and its engine
    // stopped as well.
    void stop();
    // Puts the restart delay back to 1 s (after every successful "status" reply).
    void resetBackoff() { backoff_ = kFirstBackoff; }

    bool isRunning() const { return isRunning_; }
    QString lastError() const { return lastError_; }
    int restartCount() const { return restartCount_; }
    QStringList recentLog() const { return recentLog_; }

    QString socketPath() const { return socketPath_; }   // <data>/engine/strelld.sock
    QString enginePath() const { return enginePath_; }   // <bundle>/engine
    QString programPath() const { return programPath_; } // <bundle>/RAVLO Helper
    QString homePath() const { return homePath_; }       // the data folder
    QString engineLogPath() const { return engineLog_.path(); }
    std::chrono::milliseconds backoff() const { return backoff_; }

    // Appends the lines of `text` (split at "\n", empty pieces dropped) to recentLog, keeping
    // the last 400, and writes those worth keeping to engine.log.
    void appendLog(const QString &text);

    // Whether `line` is the engine's record that it serves requests on `socketPath`
    // ("12:00:01 INFO listening on <socketPath>"), which it writes once its socket accepts
    // connections.
    static bool saysListening(const QString &line, const QString &socketPath);

signals:
    void isRunningChanged();
    void lastErrorChanged();
    void restartCountChanged();
    void recentLogChanged();
    // The current engine has said that its socket accepts connections: from now on a request
    // reaches it. Once per launch, before its model has necessarily loaded.
    void engineListening();

    // Analytics, for the application's analytics client: an event with a kind ("daemon_refused"
    // with the verdict's word, "daemon_crashed" with "crashed") and one without
    // ("daemon_restarted"), each with its number properties.
    void analyticsReport(const QString &event, const QString &kind, const QVariantMap &properties);
    void analyticsCapture(const QString &event, const QVariantMap &properties);

private:
    bool socketPathFits();
    bool awaitingSeal();
    bool engineFilesTrusted();
    void refuse(const QString &label, const QString &path, EngineTrust::Verdict verdict);
    struct PendingLaunch;
    void launch();
    // Waits for the launch in flight, if any, and takes it: its outcome is then the caller's.
    std::unique_ptr<PendingLaunch> takePendingLaunch();
    void finishLaunch(const EngineLaunch &launched);
    // Takes `process` as a child and follows its output and its exit.
    void watch(QProcess *process);
    void takeOutput(QProcess *process, const QString &lines);
    void refuseUnconfined(const QString &why);
    void failLaunch(const QString &why);
    void handleTermination(QProcess *process, int status);
    void scheduleRestart();
    void waitForExit(QProcess *process, std::optional<pid_t> enginePid, bool sandboxed);
    void forgetProcesses();

    // Appends the supervisor's own `line` ("ERROR ...", "WARNING ...") to the log as a record of
    // this moment on the clock, so that engine.log keeps it as it keeps the engine's.
    void appendOwnLog(const QString &line);
    void setRunning(bool running);
    void setLastError(const QString &error);

    Clock &clock_;
    BundleSeal &seal_;
    QString bundleFolder_;
    QString sandboxLauncher_;
    bool sandboxOff_;
    QString homePath_;
    QString socketPath_;
    QString programPath_;
    QString enginePath_;
    EngineLogFile engineLog_;

    bool isRunning_ = false;
    QString lastError_;
    int restartCount_ = 0;
    QStringList recentLog_;

    QProcess *process_ = nullptr;                    // the current engine's process (bubblewrap's, when sandboxed)
    std::optional<pid_t> enginePid_;                 // the current engine's own pid
    std::shared_ptr<const EngineHandover> handover_; // the current engine's handover, published once it listens
    bool sandboxed_ = false;                         // whether the current engine runs under the sandbox
    bool intentionalStop_ = false;
    std::unique_ptr<PendingLaunch> pendingLaunch_; // the launch in flight; null when none is
    quint64 launchSerial_ = 0;                     // counts the launches, so that one stop() has taken over is known
    std::chrono::milliseconds backoff_ = kFirstBackoff;
};

} // namespace ravlo
