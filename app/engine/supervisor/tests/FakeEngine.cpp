// A stand-in for "RAVLO Helper" in the supervisor's tests: started as
//     <program> -m rv daemon --socket <path>
// it writes a few log lines (one with a UTF-8 character split across two writes), listens on
// the socket (replacing a socket file already there, mode 0600) and answers each connection's
// request line: a "status" request with {"ok":true,"state":"ready"}, anything else with an
// error. It prints "request: <line>" for every request it reads.
//
// Its environment is the supervisor's (nothing of the test's reaches it), so it takes its
// options from the file "fake-engine.options" beside the socket, one word per line:
//     ignore-sigterm   SIGTERM is ignored (otherwise it ends the program with status 0)
//     open-socket      the socket file is left open to every user (mode 0777), as a careless
//                      engine might leave it, so that only the data folder's mode guards it
//     link-log PATH    before it writes its lines, $CORVANEL_HOME/logs/engine.log is replaced
//                      by a symbolic link to PATH, as a compromised engine would try

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void say(const char *text)
{
    const size_t length = std::strlen(text);
    for (size_t done = 0; done < length;) {
        const ssize_t count = ::write(STDOUT_FILENO, text + done, length - done);
        if (count <= 0 && errno != EINTR)
            return;
        done += count > 0 ? static_cast<size_t>(count) : 0;
    }
}

bool hasOption(const std::string &folder, const std::string &option)
{
    std::ifstream options(folder + "/fake-engine.options");
    for (std::string line; std::getline(options, line);)
        if (line == option)
            return true;
    return false;
}

// The rest of the line that starts with `option` and a space; empty when there is none.
std::string optionValue(const std::string &folder, const std::string &option)
{
    std::ifstream options(folder + "/fake-engine.options");
    for (std::string line; std::getline(options, line);)
        if (line.rfind(option + " ", 0) == 0)
            return line.substr(option.size() + 1);
    return {};
}

void onTerm(int)
{
    _exit(0);
}

int listenOn(const std::string &path, bool openToAll)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    ::umask(077);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
        return -1;
    if (openToAll && ::chmod(path.c_str(), 0777) != 0)
        return -1;
    return fd;
}

void serve(int client)
{
    std::string request;
    char buffer[4096];
    while (request.find('\n') == std::string::npos) {
        const ssize_t count = ::read(client, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        request.append(buffer, static_cast<size_t>(count));
    }
    request.resize(request.find('\n'));
    say(("request: " + request + "\n").c_str());
    const std::string reply = request.find("\"status\"") != std::string::npos
                                  ? "{\"ok\":true,\"state\":\"ready\"}\n"
                                  : "{\"ok\":false,\"error\":\"unknown operation\"}\n";
    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
}

} // namespace

int main(int argc, char **argv)
{
    std::string socketPath;
    for (int index = 1; index + 1 < argc; ++index)
        if (std::string(argv[index]) == "--socket")
            socketPath = argv[index + 1];
    if (socketPath.empty()) {
        say("usage: fake-engine -m rv daemon --socket <path>\n");
        return 2;
    }
    const std::string folder = socketPath.substr(0, socketPath.rfind('/'));
    std::signal(SIGTERM, hasOption(folder, "ignore-sigterm") ? SIG_IGN : onTerm);
    std::signal(SIGPIPE, SIG_IGN);

    if (const std::string target = optionValue(folder, "link-log"); !target.empty()) {
        const char *home = std::getenv("CORVANEL_HOME");
        const std::string log = std::string(home ? home : ".") + "/logs/engine.log";
        ::unlink(log.c_str());
        if (::symlink(target.c_str(), log.c_str()) != 0)
            say("12:00:00 INFO the log could not be replaced by a link\n");
    }
    say("12:00:00 INFO fake engine starting\n");
    say("12:00:01 ERROR voice model: caf\xC3");
    ::usleep(100 * 1000); // lets the first half arrive on its own
    say("\xA9 au lait\nthe decoder said: \xC3\xA7"
        "a va\n12:00:02 INFO listening\n");

    const int listener = listenOn(socketPath, hasOption(folder, "open-socket"));
    if (listener < 0) {
        say("12:00:03 ERROR cannot listen on the socket\n");
        return 1;
    }
    while (true) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        serve(client);
        ::close(client);
    }
}
