#pragma once

#include <cstddef>
#include <vector>

namespace ravlo::helper {

// The engine's end of the handover: a socket pair (SOCK_SEQPACKET) that the application makes
// when it starts the engine and passes to it as `--handover-fd`. The application hands each
// connection of its own over it: one message of one byte carrying the descriptor of a
// connected stream socket (SCM_RIGHTS). Only the application holds the other end, and a socket
// cannot be opened again through /proc, so another process of the user (which can reach the
// engine's socket file, and which looks the same there: its pid is 0 inside the sandbox's pid
// namespace, its user the same) cannot hand a connection in. A connection that came this way is
// therefore the application's own. Owns the descriptor.
class Handover {
public:
    // Throws std::runtime_error when `fd` is not a Unix SOCK_SEQPACKET socket.
    explicit Handover(int fd);
    ~Handover();
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

    // The descriptor to watch for input; -1 once the application has closed its end.
    int fd() const { return fd_; }

    // The connections handed over and not taken yet, at most `most`: Unix stream sockets,
    // close-on-exec and non-blocking, each the caller's to close. Anything else that comes is
    // closed and logged. Never blocks.
    std::vector<int> receive(std::size_t most);

private:
    // False when nothing more is waiting (or the handover has ended).
    bool receiveOne(std::vector<int> &taken);

    int fd_;
};

} // namespace ravlo::helper
