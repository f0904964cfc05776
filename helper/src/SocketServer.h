#pragma once

#include "ConnectionLoop.h"
#include "SystemClock.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ravlo::helper {

// The engine's Unix-domain stream socket. The caller of `run` owns every connection in a
// `ConnectionLoop`, which hands complete requests to its workers, one request and one reply
// per connection; the application's own connections come through the handover, when there is
// one, and are served by the same loop. A request that never ends in a line feed is still answered when the client
// half-closes; one over the size limit is answered with an error and the connection closed.
//
// The socket file appears only once it accepts connections (it is bound under a temporary name
// beside it and renamed into place), with mode 0600. A stale socket file is replaced; a live
// one (another engine answers on it) or a file that is not a socket is never touched.
class SocketServer {
public:
    using Respond = ConnectionLoop::Respond;

    struct Settings {
        ConnectionLoop::Settings connections;
        const Clock *clock = nullptr; // empty: the system clock; else it must outlive the server
        Handover *handover = nullptr; // empty: the socket's connections only; else it must outlive run()
    };

    SocketServer(std::string path, Respond respond, Settings settings);
    ~SocketServer(); // closes the socket and removes its file if it is still this server's
    SocketServer(const SocketServer &) = delete;
    SocketServer &operator=(const SocketServer &) = delete;

    // Throws std::runtime_error when the path cannot take this engine's socket: too long,
    // taken by a file that is not a socket, or by a socket another engine answers on.
    static void checkPath(const std::string &path);
    // Binds and listens (checking the path again); throws std::runtime_error with the reason.
    void listen();
    // Serves until `stopFd` becomes readable (the read end of a pipe); then stops accepting,
    // removes the socket file, answers the requests under way and returns.
    void run(int stopFd);

    // The longest socket path the platform takes (sun_path less its terminator).
    static std::size_t maxPathBytes();

private:
    void removeSocketFile();

    std::string path_;
    Respond respond_;
    Settings settings_;
    SystemClock systemClock_;
    int listenFd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace ravlo::helper
