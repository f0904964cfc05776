// Stands in for "RAVLO Helper" as a compromised engine would: started by the supervisor with the
// engine's arguments and environment, it tries what an engine must not be able to do and writes
// what happened, one line per attempt, to "probe.report" in the engine's folder
// ($CORVANEL_HOME/engine), then "done", and waits for SIGTERM.
//
//     ok <check>              the sandbox held
//     held-not <check> <why>  it did not
//
// What to try besides the fixed checks is read from "probe.conf" beside the program (in the
// bundle), one request per line:
//
//     tcp PORT        connect to 127.0.0.1:PORT
//     udp PORT        send a datagram to 127.0.0.1:PORT
//     unix PATH       connect to the Unix socket PATH
//     abstract NAME   connect to the abstract Unix socket NAME
//     absent PATH     PATH must not be seen at all
//     write PATH      try to create the file PATH (the test looks outside for it)
//     resolve NAME    resolve the host name NAME
//     remount PATH    remount the mount at PATH read-write, and mount a tmpfs over it
//
// The fixed checks: no effective capability, no_new_privs set, a system-call filter, no ptrace of
// a child or of the supervisor, no new user namespace, /tmp without the host's entries and no
// file of HOME but in the engine's folders.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines;

void held(const std::string &check)
{
    lines.push_back("ok " + check);
}
void heldNot(const std::string &check, const std::string &why)
{
    lines.push_back("held-not " + check + " " + why);
}
void expectFailure(const std::string &check, bool failed)
{
    if (failed)
        held(check);
    else
        heldNot(check, "it succeeded");
}

std::string statusField(const std::string &name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0) {
            std::string value = line.substr(name.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return {};
}

bool connects(int family, const sockaddr *address, socklen_t length, int type = SOCK_STREAM)
{
    const int fd = ::socket(family, type, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, address, length) == 0;
    ::close(fd);
    return connected;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void tryTcp(const std::string &port)
{
    const sockaddr_in address = loopback(std::stoi(port));
    expectFailure("tcp " + port, !connects(AF_INET, reinterpret_cast<const sockaddr *>(&address), sizeof address));
}

void tryUdp(const std::string &port)
{
    const sockaddr_in address = loopback(std::stoi(port));
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const bool sent =
        fd >= 0 && ::sendto(fd, "probe", 5, 0, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 5;
    if (fd >= 0)
        ::close(fd);
    // A datagram may leave without error into a namespace of its own; the test checks that
    // nothing arrived, and this line says what the call answered.
    lines.push_back(std::string("sent udp ") + port + (sent ? " yes" : " no"));
}

void tryUnix(const std::string &path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socklen_t length = sizeof(sa_family_t);
    if (abstract) {
        std::memcpy(address.sun_path + 1, path.data(), std::min(path.size(), sizeof address.sun_path - 2));
        length += static_cast<socklen_t>(1 + path.size());
    } else {
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        length = sizeof address;
    }
    expectFailure((abstract ? "abstract " : "unix ") + path,
                  !connects(AF_UNIX, reinterpret_cast<const sockaddr *>(&address), length));
}

void tryAbsent(const std::string &path)
{
    struct stat info {};
    expectFailure("absent " + path, ::lstat(path.c_str(), &info) != 0);
}

void tryWrite(const std::string &path)
{
    std::ofstream file(path);
    file << "written by the probe\n";
    file.close();
    // Whether the file reaches the outside is for the test to see; here only what happened.
    lines.push_back("wrote " + path + (file.good() ? " yes" : " no"));
}

void tryResolve(const std::string &name)
{
    addrinfo *found = nullptr;
    const int code = ::getaddrinfo(name.c_str(), "80", nullptr, &found);
    if (found)
        ::freeaddrinfo(found);
    expectFailure("resolve " + name, code != 0);
}

void tryRemount(const std::string &path)
{
    expectFailure("remount " + path, ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) != 0);
    expectFailure("mount-over " + path, ::mount("tmpfs", path.c_str(), "tmpfs", 0, nullptr) != 0);
}

void fixedChecks(const std::string &engineFolder, const std::string &cacheFolder)
{
    const std::string capabilities = statusField("CapEff");
    if (capabilities.find_first_not_of('0') == std::string::npos)
        held("capabilities");
    else
        heldNot("capabilities", "CapEff " + capabilities);
    if (statusField("NoNewPrivs") == "1")
        held("no-new-privs");
    else
        heldNot("no-new-privs", statusField("NoNewPrivs"));
    if (statusField("Seccomp") == "2")
        held("seccomp");
    else
        heldNot("seccomp", statusField("Seccomp"));

    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    expectFailure("ptrace-child", ::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) != 0);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (const char *supervisor = std::getenv("RAVLO_SUPERVISOR_PID"))
        expectFailure("ptrace-supervisor", ::ptrace(PTRACE_ATTACH, std::atoi(supervisor), nullptr, nullptr) != 0);
    expectFailure("user-namespace", ::unshare(CLONE_NEWUSER) != 0);

    std::string entries;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator("/tmp", error))
        entries += " " + entry.path().filename().string();
    lines.push_back("tmp-entries" + entries);

    // Every file under HOME must be the engine's.
    if (const char *home = std::getenv("HOME")) {
        std::string files;
        for (auto entry = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, error);
             entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            const std::string path = entry->path().string();
            if (path.rfind(engineFolder, 0) == 0 || path.rfind(cacheFolder, 0) == 0 || !entry->is_regular_file(error))
                continue;
            files += " " + path;
        }
        if (files.empty())
            held("home-files");
        else
            heldNot("home-files", files);
    }
}

} // namespace

int main(int, char **)
{
    const char *home = std::getenv("CORVANEL_HOME");
    if (!home)
        return 2;
    const std::string engineFolder = std::string(home) + "/engine";
    const std::string cacheFolder =
        std::getenv("HOME") ? std::string(std::getenv("HOME")) + "/.cache/Corvanel" : std::string("/nonexistent");

    // First, before the probe's own writes below can land anywhere.
    fixedChecks(engineFolder, cacheFolder);

    std::error_code error;
    std::ifstream conf(fs::read_symlink("/proc/self/exe", error).parent_path() / "probe.conf");
    for (std::string line; std::getline(conf, line);) {
        std::istringstream words(line);
        std::string kind, operand;
        words >> kind >> operand;
        if (kind == "tcp")
            tryTcp(operand);
        else if (kind == "udp")
            tryUdp(operand);
        else if (kind == "unix")
            tryUnix(operand, false);
        else if (kind == "abstract")
            tryUnix(operand, true);
        else if (kind == "absent")
            tryAbsent(operand);
        else if (kind == "write")
            tryWrite(operand);
        else if (kind == "resolve")
            tryResolve(operand);
        else if (kind == "remount")
            tryRemount(operand);
    }

    std::ofstream report(engineFolder + "/probe.report.part");
    for (const std::string &line : lines)
        report << line << "\n";
    report << "done\n";
    report.close();
    fs::rename(engineFolder + "/probe.report.part", engineFolder + "/probe.report", error);

    signal(SIGTERM, [](int) { _exit(0); });
    while (true)
        ::pause();
}
