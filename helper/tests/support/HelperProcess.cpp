/*
 * Runs the engine as a child process, waits for its socket to answer, and collects its exit
 * status. `start` and `runToExit` both go through `spawn`, which fills `pid_`; `stop`, `kill` and
 * `runToExit` reap the child and set `pid_` back to -1. `running()` therefore says that a child is
 * still to be reaped, even if it has already exited by itself. Requests go through SocketClient,
 * each on a connection of its own.
 */
#include "HelperProcess.h"

#include "SocketClient.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char **environ;

namespace ravlo::helper::testing {
namespace {

// Gives a descriptor that polls readable once the process ends, or -1 where the call is absent or
// fails; `start` then waits on the folder watch alone.
int pidfdOf(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// True when something accepts connections on the socket at `path` (a stale socket file does
// not).
bool accepts(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

HelperProcess::HelperProcess(std::filesystem::path executable, std::filesystem::path dataFolder)
    : executable_(std::move(executable)), dataFolder_(std::move(dataFolder)),
      logFile_(dataFolder_.parent_path() / (dataFolder_.filename().string() + ".log"))
{
    std::filesystem::create_directories(dataFolder_);
}

HelperProcess::~HelperProcess()
{
    if (running())
        stop();
}

void HelperProcess::spawn()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending keeps the output of earlier runs, so a restart on the same folder adds to the log.
    posix_spawn_file_actions_addopen(&actions, 2, logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> arguments = {executable_.string(), "-m", "rv", "daemon", "--socket", socketPath()};
    if (handoverFd_ >= 0) {
        posix_spawn_file_actions_adddup2(&actions, handoverFd_, handoverFd_); // inherited, close-on-exec or not
        arguments.insert(arguments.end(), {"--handover-fd", std::to_string(handoverFd_)});
    }
    // The pointers refer into `arguments`, which must not change from here until the spawn; the
    // closing null marks the end of the list.
    std::vector<char *> argv;
    for (auto &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"OMP_NUM_THREADS=1"};
    // The child gets just these variables and the one above, not the test's whole environment;
    // unset ones are left out.
    for (const char *name : {"PATH", "HOME", "TMPDIR", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name))
            variables.push_back(std::string(name) + "=" + value);
    }
    std::vector<char *> envp;
    for (auto &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, executable_.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno, and may leave `pid_` unspecified; -1
    // keeps `running()` false.
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + executable_.string());
    }
}

int HelperProcess::runToExit()
{
    spawn();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void HelperProcess::start(double timeoutSeconds)
{
    // The watch is in place before the child exists, so the creation of the socket file cannot
    // slip by unseen.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, dataFolder_.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("inotify failed");
    try {
        spawn();
    } catch (...) {
        ::close(watch);
        throw;
    }
    const std::string socket = socketPath();
    const int exited = pidfdOf(pid_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!accepts(socket)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
        ::poll(watched, exited >= 0 ? 2 : 1, static_cast<int>(left.count()));
        char events[4096];
        // Empties the non-blocking watch, since unread events would make the next poll return at
        // once. Their content does not matter: `accepts` decides.
        while (::read(watch, events, sizeof events) > 0) {
        }
        // A child that has exited will not open the socket, so the rest of the timeout is not
        // waited out.
        if (exited >= 0 && (watched[1].revents & POLLIN))
            break;
    }
    ::close(watch);
    if (exited >= 0)
        ::close(exited);
    // The loop ends on success, timeout or exit alike, so one more attempt tells them apart.
    // `stop` reaps the child before `log()` is read, so the message holds all that it wrote.
    if (!accepts(socket)) {
        stop();
        throw std::runtime_error("the engine did not open its socket; its log:\n" + log());
    }
}

int HelperProcess::stop()
{
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void HelperProcess::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

nlohmann::json HelperProcess::request(const std::string &op, const nlohmann::json &params) const
{
    return SocketClient::request(socketPath(), op, params);
}

std::string HelperProcess::raw(std::string_view bytes) const
{
    return SocketClient::roundTrip(socketPath(), bytes);
}

std::size_t HelperProcess::peakResidentBytes() const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The value is in kB: for "VmHWM: 2048 kB", stoull skips the blanks, stops at the unit and
        // gives 2048 * 1024 = 2097152 bytes.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    throw std::runtime_error("no VmHWM for the engine's process");
}

std::string HelperProcess::log() const
{
    std::ifstream in(logFile_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ravlo::helper::testing
