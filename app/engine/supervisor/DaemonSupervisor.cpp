#include "DaemonSupervisor.h"

#include "EngineIdentity.h"
#include "EngineOutput.h"
#include "LaunchCommand.h"
#include "core/base/Log.h"
#include "core/base/Paths.h"
#include "engine/protocol/DaemonClient.h"
#include "engine/seal/BundleSeal.h"

#include "clock/Clock.h"
#include "tasks/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo {
namespace {

// How long bubblewrap may take to report the engine's pid after it has started. It writes the
// report right after creating the engine's process, so this bound only matters when it fails
// before that (it then exits with its reason on standard error). It bounds a read on a pipe,
// not a delay of the supervisor's rules, so it is real time.
constexpr int kPidReportMs = 2000;

std::optional<pid_t> childPidIn(const QByteArray &report)
{
    const QJsonDocument document = QJsonDocument::fromJson(report);
    if (!document.isObject())
        return std::nullopt;
    const qint64 pid = document.object().value(QLatin1String("child-pid")).toInteger(0);
    if (pid < 1 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// The "child-pid" of bubblewrap's --info-fd report ({"child-pid": N, ...}) read from `fd`,
// or none when the pipe closes or the time runs out before a whole report has come.
std::optional<pid_t> readChildPid(int fd)
{
    QByteArray report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPidReportMs);
    while (true) {
        if (std::optional<pid_t> pid = childPidIn(report))
            return pid;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[512];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return childPidIn(report);
        report.append(buffer, count);
    }
}

QString installFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

DaemonSupervisor::DaemonSupervisor(const QString &support, QObject *parent) : DaemonSupervisor(Options{support}, parent)
{}

DaemonSupervisor::DaemonSupervisor(const Options &options, QObject *parent)
    : QObject(parent), clock_(options.clock ? *options.clock : Clock::system()),
      seal_(options.seal ? *options.seal : BundleSeal::shared()),
      bundleFolder_(options.bundleFolder.isEmpty() ? installFolder() : options.bundleFolder),
      sandboxLauncher_(options.sandboxLauncher), homePath_(options.supportFolder),
      socketPath_(QDir(options.supportFolder).filePath(QStringLiteral("strelld.sock"))),
      programPath_(bundleFolder_ + QStringLiteral("/RAVLO Helper")),
      enginePath_(bundleFolder_ + QStringLiteral("/engine")),
      engineLog_(options.engineLogFile.isEmpty() ? EngineLogFile::defaultPath() : options.engineLogFile)
{}

DaemonSupervisor::~DaemonSupervisor()
{
    forgetProcesses();
}

void DaemonSupervisor::start()
{
    if (process_)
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
    appendLog(message);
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
                         QStringLiteral("This app holds Microphone and Accessibility grants and ") +
                         QStringLiteral("will not run code it cannot vouch for.");
    qCWarning(Log::app()).noquote() << line;
    setLastError(QStringLiteral("The RAVLO engine could not be verified. Please reinstall RAVLO from ") +
                 QStringLiteral(RAVLO_PRODUCT_SITE) + QLatin1Char('.'));
    appendLog(line);
    setRunning(false);
    emit analyticsReport(QStringLiteral("daemon_refused"), EngineTrust::analyticsWord(verdict), {});
}

void DaemonSupervisor::launch()
{
    if (!Paths::ensurePrivateFolder(homePath_)) {
        failLaunch(QStringLiteral("the data folder %1 could not be made private to you").arg(homePath_));
        return;
    }
    int info[2];
    if (::pipe2(info, O_CLOEXEC) != 0) {
        failLaunch(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const LaunchCommand command = commandFor(info[1]);
    if (!command.isSandboxed) {
        const QString warning = QStringLiteral("the engine runs without its sandbox: ") + command.sandboxProblem;
        qCWarning(Log::app()).noquote() << warning;
        appendLog(QStringLiteral("WARNING ") + warning);
    }

    QProcess *process = newProcess(command, info[1]);
    process->start();
    const bool started = process->waitForStarted();
    ::close(info[1]);
    std::optional<pid_t> pid;
    if (started)
        pid = command.isSandboxed ? readChildPid(info[0]) : std::optional<pid_t>(process->processId());
    ::close(info[0]);
    if (!started) {
        failLaunch(process->errorString());
        process->disconnect(this);
        process->deleteLater();
        return;
    }
    if (!pid) {
        // bubblewrap failed before it made the engine's process; its reason reaches the log
        // through the output connection, and its exit is not the current engine's.
        failLaunch(QStringLiteral("the sandbox did not report the engine's process id"));
        process->kill();
        return;
    }
    process_ = process;
    enginePid_ = pid;
    sandboxed_ = command.isSandboxed;
    EngineIdentity::shared().setPid(pid);
    setRunning(true);
    setLastError(QString());
}

LaunchCommand DaemonSupervisor::commandFor(int infoFd) const
{
    LaunchCommand::Input input;
    input.bundleFolder = bundleFolder_;
    input.engineProgram = programPath_;
    input.engineFolder = enginePath_;
    input.dataFolder = homePath_;
    input.socketPath = socketPath_;
    input.sandboxLauncher = sandboxLauncher_;
    input.infoFd = infoFd;
    input.applicationEnvironment = QProcessEnvironment::systemEnvironment();
    input.supervisorPid = QCoreApplication::applicationPid();
    return LaunchCommand::make(input);
}

QProcess *DaemonSupervisor::newProcess(const LaunchCommand &command, int infoFd)
{
    auto *process = new QProcess(this);
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->setProcessEnvironment(command.environment);
    process->setWorkingDirectory(command.workingFolder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    if (command.isSandboxed) {
        // The report pipe is close-on-exec; only bubblewrap's copy stays open across exec.
        process->setChildProcessModifier([infoFd] { ::fcntl(infoFd, F_SETFD, 0); });
    }
    auto output = std::make_shared<EngineOutput>();
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process, output] { appendLog(output->take(process->readAllStandardOutput())); });
    connect(process, &QProcess::finished, this, [this, process, output](int exitCode, QProcess::ExitStatus) {
        appendLog(output->take(process->readAllStandardOutput()) + output->finish());
        handleTermination(process, exitCode);
    });
    return process;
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
