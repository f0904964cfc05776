#include "DaemonSupervisor.h"

#include "EngineIdentity.h"
#include "EngineLaunch.h"
#include "EngineOutput.h"
#include "LaunchCommand.h"
#include "base/Log.h"
#include "engine/protocol/DaemonClient.h"
#include "engine/seal/BundleSeal.h"

#include "clock/Clock.h"
#include "tasks/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <memory>
#include <signal.h>

namespace ravlo {
namespace {

QString installFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

// A launch on Pool::engine whose outcome has not reached the supervisor yet.
struct DaemonSupervisor::PendingLaunch {
    quint64 serial;
    QFuture<EngineLaunch> outcome;
};

DaemonSupervisor::DaemonSupervisor(const QString &support, QObject *parent) : DaemonSupervisor(Options{support}, parent)
{}

DaemonSupervisor::DaemonSupervisor(const Options &options, QObject *parent)
    : QObject(parent), clock_(options.clock ? *options.clock : Clock::system()),
      seal_(options.seal ? *options.seal : BundleSeal::shared()),
      bundleFolder_(options.bundleFolder.isEmpty() ? installFolder() : options.bundleFolder),
      sandboxLauncher_(options.sandboxLauncher), sandboxOff_(options.sandboxOff), homePath_(options.supportFolder),
      socketPath_(QDir(options.supportFolder).filePath(QStringLiteral("engine/strelld.sock"))),
      programPath_(bundleFolder_ + QStringLiteral("/RAVLO Helper")),
      enginePath_(bundleFolder_ + QStringLiteral("/engine")),
      engineLog_(options.engineLogFile.isEmpty() ? EngineLogFile::defaultPath() : options.engineLogFile)
{}

DaemonSupervisor::~DaemonSupervisor()
{
    // An engine being launched must not outlive its supervisor either.
    if (const std::unique_ptr<PendingLaunch> pending = takePendingLaunch()) {
        if (QProcess *process = pending->outcome.result().process)
            process->setParent(this);
    }
    forgetProcesses();
}

void DaemonSupervisor::start()
{
    if (process_ || pendingLaunch_)
        return;
    intentionalStop_ = false;
    if (!socketPathFits() || awaitingSeal() || !engineFilesTrusted())
        return;
    launch();
}

bool DaemonSupervisor::socketPathFits()
{
    const qsizetype bytes = socketPath_.toUtf8().size();
    if (bytes <= DaemonClient::maxSocketPathBytes)
        return true;
    const QString message = QStringLiteral("RAVLO's data folder is too deep for its engine to start: ") +
                            QStringLiteral("the path to it is longer than Linux allows (%1 bytes).").arg(bytes);
    qCWarning(Log::app()).noquote() << message;
    setLastError(message);
    appendOwnLog(QStringLiteral("ERROR ") + message);
    setRunning(false);
    return false;
}

// When an engine file belongs to another user inside the bundle and the seal's answer is not
// known yet, the seal is checked on the thread pool first and start() runs again afterwards,
// so that the trust check below finds the answer cached instead of hashing the bundle here.
bool DaemonSupervisor::awaitingSeal()
{
    for (const QString &path : {enginePath_, programPath_}) {
        const EngineTrust::Verdict verdict = EngineTrust::verdict(path, bundleFolder_, [] { return false; });
        if (verdict != EngineTrust::Verdict::foreignOwner || !EngineTrust::isInside(path, bundleFolder_) ||
            seal_.knownAnswer())
            continue;
        setLastError(QString());
        // Queued, since a continuation runs at once when the check has already ended.
        continueOn(seal_.check(), this, [this](bool) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!intentionalStop_ && !process_)
                        start();
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    return false;
}

bool DaemonSupervisor::engineFilesTrusted()
{
    const std::pair<QString, QString> files[] = {{QStringLiteral("engine source"), enginePath_},
                                                 {QStringLiteral("interpreter"), programPath_}};
    for (const auto &[label, path] : files) {
        const EngineTrust::Verdict verdict =
            EngineTrust::verdict(path, bundleFolder_, [this] { return seal_.isIntact(); });
        if (!EngineTrust::isTrusted(verdict)) {
            refuse(label, path, verdict);
            return false;
        }
    }
    return true;
}

void DaemonSupervisor::refuse(const QString &label, const QString &path, EngineTrust::Verdict verdict)
{
    const QString line = QStringLiteral("ERROR refusing to launch: the ") + label + QStringLiteral(" at ") + path +
                         QLatin1Char(' ') + EngineTrust::reason(verdict) + QStringLiteral(". ") +
                         QStringLiteral("This application records the microphone and reads and types text in other ") +
                         QStringLiteral("applications, and will not run code it cannot vouch for.");
    qCWarning(Log::app()).noquote() << line;
    setLastError(QStringLiteral("The RAVLO engine could not be verified. Please reinstall RAVLO from ") +
                 QStringLiteral(RAVLO_PRODUCT_SITE) + QLatin1Char('.'));
    appendOwnLog(line);
    setRunning(false);
    emit analyticsReport(QStringLiteral("daemon_refused"), EngineTrust::analyticsWord(verdict), {});
}

void DaemonSupervisor::launch()
{
    LaunchCommand::Input input;
    input.bundleFolder = bundleFolder_;
    input.engineProgram = programPath_;
    input.engineFolder = enginePath_;
    input.dataFolder = homePath_;
    input.socketPath = socketPath_;
    input.sandboxLauncher = sandboxLauncher_;
    input.sandboxOff = sandboxOff_;
    input.applicationEnvironment = QProcessEnvironment::systemEnvironment();
    input.supervisorPid = QCoreApplication::applicationPid();
    const quint64 serial = ++launchSerial_;
    pendingLaunch_ = std::make_unique<PendingLaunch>(PendingLaunch{
        serial, detached(Pool::engine, [input, home = thread()] { return EngineLaunch::run(input, home); })});
    continueOn(pendingLaunch_->outcome, this, [this, serial](const EngineLaunch &launched) {
        // A launch that stop() has already taken over is done with.
        if (pendingLaunch_ && pendingLaunch_->serial == serial)
            finishLaunch(launched);
    });
}

// The wait may run the launch on this thread (a task not begun yet is taken from the pool), and
// its continuation with it; taken out of pendingLaunch_ first, the launch is then no longer the
// one that continuation may finish.
std::unique_ptr<DaemonSupervisor::PendingLaunch> DaemonSupervisor::takePendingLaunch()
{
    std::unique_ptr<PendingLaunch> pending = std::move(pendingLaunch_);
    if (pending)
        pending->outcome.waitForFinished();
    return pending;
}

void DaemonSupervisor::finishLaunch(const EngineLaunch &launched)
{
    pendingLaunch_.reset();
    if (launched.unconfinedOnPurpose) {
        const QString warning =
            QStringLiteral("THE ENGINE RUNS WITHOUT ITS SANDBOX: RAVLO_ENGINE_SANDBOX=off is set, ") +
            QStringLiteral("so it can read and change everything you can. Unset it unless you ") +
            QStringLiteral("are developing RAVLO.");
        qCWarning(Log::app()).noquote() << warning;
        appendOwnLog(QStringLiteral("WARNING ") + warning);
    }
    if (launched.sandboxUnavailable) {
        refuseUnconfined(launched.failure);
        return;
    }
    if (!launched.succeeded()) {
        failLaunch(launched.failure);
        return;
    }
    process_ = launched.process;
    enginePid_ = launched.enginePid;
    handover_ = launched.handover;
    sandboxed_ = launched.sandboxed;
    if (!intentionalStop_) {
        EngineIdentity::shared().setPid(enginePid_);
        setRunning(true);
        setLastError(QString());
    }
    watch(process_);
}

void DaemonSupervisor::watch(QProcess *process)
{
    process->setParent(this);
    auto output = std::make_shared<EngineOutput>();
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process, output] { takeOutput(process, output->take(process->readAllStandardOutput())); });
    const auto ended = [this, process, output] {
        takeOutput(process, output->take(process->readAllStandardOutput()) + output->finish());
        handleTermination(process, process->exitCode());
    };
    connect(process, &QProcess::finished, this, ended);
    // The process may have ended before it reached this thread's event loop, its exit then
    // announced to nobody.
    if (process->state() == QProcess::NotRunning)
        ended();
}

void DaemonSupervisor::takeOutput(QProcess *process, const QString &lines)
{
    appendLog(lines);
    if (process != process_ || intentionalStop_)
        return;
    for (const QStringView line : QStringView(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (saysListening(line.toString(), socketPath_)) {
            // Connections go through the handover from now on: while the engine starts, one to
            // its socket fails at once, as it always has.
            EngineIdentity::shared().setPid(enginePid_, handover_);
            emit engineListening();
            return;
        }
    }
}

bool DaemonSupervisor::saysListening(const QString &line, const QString &socketPath)
{
    constexpr qsizetype kTimeLength = 9; // "HH:MM:SS "
    return EngineLogFile::startsRecord(line) &&
           QStringView(line).sliced(kTimeLength) == QStringLiteral("INFO listening on ") + socketPath;
}

// The engine is never run outside its sandbox unless the developer setting asks for it. The
// refusal is said once (a later launch refused for the same reason says nothing new) and
// nothing retries it: only a new start() tries again.
void DaemonSupervisor::refuseUnconfined(const QString &why)
{
    const QString message =
        QStringLiteral("The speech engine cannot start: its sandbox (bubblewrap) is not available: ") + why;
    setRunning(false);
    if (message == lastError_)
        return;
    qCWarning(Log::app()).noquote() << message;
    appendOwnLog(QStringLiteral("ERROR ") + message);
    setLastError(message);
}

void DaemonSupervisor::failLaunch(const QString &why)
{
    setLastError(QStringLiteral("Could not start the engine: ") + why);
    setRunning(false);
}

void DaemonSupervisor::handleTermination(QProcess *process, int status)
{
    process->disconnect(this);
    process->deleteLater();
    // Only the current engine's exit changes the state: an engine stopped earlier may end
    // after its successor has started, and must not clear or restart that one.
    if (process != process_)
        return;
    process_ = nullptr;
    enginePid_.reset();
    handover_.reset();
    EngineIdentity::shared().setPid(std::nullopt);
    setRunning(false);
    if (intentionalStop_)
        return;

    ++restartCount_;
    emit restartCountChanged();
    setLastError(QStringLiteral("The engine stopped unexpectedly (exit %1). Restarting\u2026").arg(status));
    emit analyticsReport(QStringLiteral("daemon_crashed"), QStringLiteral("crashed"),
                         {{QStringLiteral("exit_status"), status}, {QStringLiteral("count"), restartCount_}});
    seal_.invalidate();
    scheduleRestart();
}

void DaemonSupervisor::scheduleRestart()
{
    const std::chrono::milliseconds delay = backoff_;
    backoff_ = std::min(2 * backoff_, kLongestBackoff);
    clock_.singleShot(delay, this, [this, delay] {
        if (intentionalStop_)
            return;
        start();
        emit analyticsCapture(QStringLiteral("daemon_restarted"),
                              {{QStringLiteral("count"), restartCount_},
                               {QStringLiteral("duration_ms"), static_cast<qlonglong>(delay.count())}});
    });
}

void DaemonSupervisor::stop()
{
    intentionalStop_ = true;
    // A launch in flight is waited for, so that the engine it starts is stopped too.
    if (const std::unique_ptr<PendingLaunch> pending = takePendingLaunch())
        finishLaunch(pending->outcome.result());
    EngineIdentity::shared().setPid(std::nullopt);
    if (!process_) {
        setRunning(false);
        return;
    }
    QProcess *process = process_;
    const std::optional<pid_t> enginePid = enginePid_;
    const bool sandboxed = sandboxed_;
    process_ = nullptr;
    enginePid_.reset();
    handover_.reset();
    setRunning(false);
    // Under the sandbox SIGTERM goes to the engine itself: bubblewrap would die of it and take
    // the engine down with SIGKILL (--die-with-parent) instead of letting it finish.
    if (sandboxed && enginePid)
        ::kill(*enginePid, SIGTERM);
    else
        process->terminate();
    waitForExit(process, enginePid, sandboxed);
}

void DaemonSupervisor::waitForExit(QProcess *process, std::optional<pid_t> enginePid, bool sandboxed)
{
    QPointer<QProcess> watched(process);
    if (watched->state() == QProcess::NotRunning)
        return;
    QEventLoop loop;
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    Timer *poll = clock_.createTimer(&loop);
    const Clock::Instant began = clock_.now();
    connect(poll, &Timer::timeout, &loop, [&] {
        if (!watched || watched->state() == QProcess::NotRunning) {
            loop.quit();
            return;
        }
        if (clock_.now() - began < kStopGrace)
            return;
        qCWarning(Log::app()) << "engine did not exit on SIGTERM; killing it";
        if (sandboxed && enginePid)
            ::kill(*enginePid, SIGKILL);
        watched->kill();
        loop.quit();
    });
    poll->start(kStopPoll);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DaemonSupervisor::forgetProcesses()
{
    if (process_)
        EngineIdentity::shared().setPid(std::nullopt);
    process_ = nullptr;
    // A process still running is killed here (its engine with it, --die-with-parent); its
    // exit must not reach this half-destroyed supervisor.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished();
        delete process;
    }
}

void DaemonSupervisor::appendLog(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return;
    recentLog_ += lines;
    if (recentLog_.size() > kRecentLines)
        recentLog_.remove(0, recentLog_.size() - kRecentLines);
    emit recentLogChanged();
    engineLog_.persist(lines);
}

void DaemonSupervisor::appendOwnLog(const QString &line)
{
    appendLog(EngineLogFile::record(clock_.wallNow(), line));
}

void DaemonSupervisor::setRunning(bool running)
{
    isRunning_ = running;
    emit isRunningChanged();
}

void DaemonSupervisor::setLastError(const QString &error)
{
    lastError_ = error;
    emit lastErrorChanged();
}

} // namespace ravlo
