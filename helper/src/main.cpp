// RAVLO Helper: the speech engine process. Started by the application's supervisor as
//   RAVLO Helper -m rv daemon --socket <data folder>/strelld.sock --handover-fd <descriptor>
// it serves the engine protocol on that socket, and on the connections the application hands
// over, until SIGTERM or SIGINT.

#include "CommandLine.h"
#include "DataFolder.h"
#include "Engine.h"
#include "Handover.h"
#include "Log.h"
#include "SocketServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<std::string> environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// SIGTERM and SIGINT write one byte into a pipe that the listening thread watches, which then
// stops in order. A handler rather than a blocked signal: libraries start threads of their own
// (the BLAS thread pool) before main() could block anything, and the signal may land on them.
int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

int stopSignals()
{
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return -1;
    return stopPipe[0];
}

} // namespace

int main(int argc, char **argv)
{
    using namespace ravlo::helper;
    std::string problem;
    const auto line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), problem);
    if (!line) {
        std::fprintf(stderr, "%s\n%s\n", problem.c_str(), CommandLine::usage());
        return 64;
    }
    ::umask(0077);
    std::signal(SIGPIPE, SIG_IGN);
    const int stopFd = stopSignals();
    if (stopFd < 0) {
        Log::error("cannot watch for the stop signals");
        return 1;
    }
    try {
        // Before the store is opened: a second engine must not touch the first one's files.
        SocketServer::checkPath(line->socketPath);
        std::optional<Handover> handover;
        if (line->handoverFd)
            handover.emplace(*line->handoverFd);
        Engine::Options options;
        options.dataFolder = DataFolder::choose(line->socketPath, environment("CORVANEL_HOME"));
        Engine engine(std::move(options));
        SocketServer server(line->socketPath, [&engine](std::string_view frame) { return engine.respond(frame); },
                            {.handover = handover ? &*handover : nullptr});
        server.listen();
        Log::info("listening on " + line->socketPath);
        server.run(stopFd);
        Log::info("stopping");
    } catch (const std::exception &error) {
        Log::error(error.what());
        return 1;
    }
    return 0;
}
