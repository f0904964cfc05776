#include "EngineLaunch.h"
#include "SandboxInfo.h"

#include "core/base/Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace ravlo {
namespace {

// How long bubblewrap may take to report the engine's pid after it has started. It writes the
// report right after creating the engine's process, so this bound only matters when it fails
// before that (it then exits with its reason on standard error). It bounds a read on a pipe,
// not a delay of the supervisor's rules, so it is real time.
constexpr int kPidReportMs = 2000;

std::optional<pid_t> childPidIn(const QByteArray &report)
{
    return childPidFromInfo(report);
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

std::unique_ptr<QProcess> processFor(const LaunchCommand &command, int infoFd)
{
    auto process = std::make_unique<QProcess>();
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
    if (!Paths::ensurePrivateFolder(input.dataFolder)) {
        launch.failure = QStringLiteral("the data folder %1 could not be made private to you").arg(input.dataFolder);
        return launch;
    }
    ReportPipe report;
    if (!report.isOpen()) {
        launch.failure = QString::fromLocal8Bit(std::strerror(errno));
        return launch;
    }
    input.infoFd = report.writeEnd();
    const LaunchCommand command = LaunchCommand::make(input);
    launch.sandboxed = command.isSandboxed;
    launch.sandboxProblem = command.sandboxProblem;

    std::unique_ptr<QProcess> process = processFor(command, report.writeEnd());
    process->start();
    const bool started = process->waitForStarted();
    report.closeWriteEnd();
    if (!started) {
        launch.failure = process->errorString();
        return launch;
    }
    launch.enginePid =
        command.isSandboxed ? readChildPid(report.readEnd()) : std::optional<pid_t>(process->processId());
    if (!launch.enginePid) {
        // bubblewrap failed before it made the engine's process; its reason is in its output.
        launch.failure = QStringLiteral("the sandbox did not report the engine's process id");
        process->kill();
    }
    process->moveToThread(home);
    launch.process = process.release();
    return launch;
}

} // namespace ravlo
