#include "EngineLaunch.h"
#include "SandboxInfo.h"

#include "SyscallFilter.h"

#include "base/Paths.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace ravlo {
namespace {

// How long bubblewrap may take to report the engine's pid after it has started. It writes the
// report right after creating the engine's process, and when it fails before that it exits
// (closing the pipe) with its reason on standard error, so this bound only matters for a
// bubblewrap that hangs; it is generous, since a busy machine may take a while to run it. It
// bounds a read on a pipe, not a delay of the supervisor's rules, so it is real time.
constexpr int kPidReportMs = 10000;

// The "child-pid" of bubblewrap's --info-fd report ({"child-pid": N, ...}) read from `fd`,
// or none when the pipe closes or the time runs out before a whole report has come.
std::optional<pid_t> readChildPid(int fd)
{
    QByteArray report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPidReportMs);
    while (true) {
        if (std::optional<pid_t> pid = childPidFromInfo(report))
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
            return childPidFromInfo(report);
        report.append(buffer, count);
    }
}

// Whether this process may make a user namespace: tried once, in a child that exits at once.
bool userNamespacesAllowed()
{
    static const bool allowed = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
        if (child < 0)
            return false;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return allowed;
}

// The last line bubblewrap wrote before it failed, without its "bwrap: " prefix.
QString lastLineOf(const QByteArray &output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QString line = QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
    if (line.startsWith(QLatin1String("bwrap: ")))
        line.remove(0, 7);
    return line;
}

// A descriptor closed when the launch step ends.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::unique_ptr<QProcess> processFor(const LaunchCommand &command, int infoFd, int seccompFd, int handoverFd)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->setProcessEnvironment(command.environment);
    process->setWorkingDirectory(command.workingFolder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The report pipe, the filter and the handover are close-on-exec; only the copies of the
    // started process stay open across exec (bubblewrap passes the handover on to the engine).
    const bool sandboxed = command.isSandboxed;
    process->setChildProcessModifier([sandboxed, infoFd, seccompFd, handoverFd] {
        ::fcntl(handoverFd, F_SETFD, 0);
        if (!sandboxed)
            return;
        ::fcntl(infoFd, F_SETFD, 0);
        if (seccompFd >= 0)
            ::fcntl(seccompFd, F_SETFD, 0);
    });
    return process;
}

// The two ends of the report pipe, closed when the launch step ends.
class ReportPipe {
public:
    ReportPipe() { open_ = ::pipe2(fds_, O_CLOEXEC) == 0; }
    ~ReportPipe()
    {
        closeWriteEnd();
        if (open_)
            ::close(fds_[0]);
    }
    ReportPipe(const ReportPipe &) = delete;
    ReportPipe &operator=(const ReportPipe &) = delete;

    bool isOpen() const { return open_; }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    // Once bubblewrap holds its own copy: the read then ends when bubblewrap closes it.
    void closeWriteEnd()
    {
        if (open_ && fds_[1] >= 0)
            ::close(std::exchange(fds_[1], -1));
    }

private:
    int fds_[2] = {-1, -1};
    bool open_ = false;
};

} // namespace

EngineLaunch EngineLaunch::run(LaunchCommand::Input input, QThread *home)
{
    EngineLaunch launch;
    for (const QString &folder : {input.dataFolder, QFileInfo(input.socketPath).path()}) {
        if (!Paths::ensurePrivateFolder(folder)) {
            launch.failure = QStringLiteral("the data folder %1 could not be made private to you").arg(folder);
            return launch;
        }
    }
    ReportPipe report;
    if (!report.isOpen()) {
        launch.failure = QString::fromLocal8Bit(std::strerror(errno));
        return launch;
    }
    input.infoFd = report.writeEnd();
    const auto handover = std::make_shared<EngineHandover>();
    if (!handover->isOpen()) {
        launch.failure = QString::fromLocal8Bit(std::strerror(errno));
        return launch;
    }
    input.handoverFd = handover->engineEnd();
    QString filterProblem;
    const OwnedFd filter(input.sandboxOff ? -1 : SyscallFilter::programFile(&filterProblem));
    if (!input.sandboxOff && filter.get() < 0) {
        launch.sandboxUnavailable = true;
        launch.failure = filterProblem;
        return launch;
    }
    input.seccompFd = filter.get();
    input.unprivilegedUser = !input.sandboxOff && ::geteuid() == 0 && userNamespacesAllowed();
    const LaunchCommand command = LaunchCommand::make(input);
    launch.sandboxed = command.isSandboxed;
    launch.unconfinedOnPurpose = command.isUnconfinedOnPurpose;
    if (!command.canStart()) {
        launch.sandboxUnavailable = true;
        launch.failure = command.sandboxProblem;
        return launch;
    }

    std::unique_ptr<QProcess> process = processFor(command, report.writeEnd(), filter.get(), handover->engineEnd());
    process->start();
    const bool started = process->waitForStarted();
    report.closeWriteEnd();
    handover->closeEngineEnd();
    if (!started) {
        launch.failure = process->errorString();
        return launch;
    }
    launch.enginePid =
        command.isSandboxed ? readChildPid(report.readEnd()) : std::optional<pid_t>(process->processId());
    if (!launch.enginePid) {
        // bubblewrap failed before it made the engine's process: its last line says why.
        process->kill();
        process->waitForFinished(kPidReportMs);
        const QString said = lastLineOf(process->readAllStandardOutput());
        launch.sandboxUnavailable = true;
        launch.failure = said.isEmpty() ? QStringLiteral("it did not report the engine's process id") : said;
        return launch;
    }
    process->moveToThread(home);
    launch.process = process.release();
    launch.handover = handover;
    return launch;
}

} // namespace ravlo
