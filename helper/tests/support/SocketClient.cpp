/*
 * Acts as a client of a Unix stream socket, with one connection for each exchange. `request` wraps
 * an operation in a JSON envelope and passes it to `roundTrip`, which connects, sends, reads the
 * reply and closes the socket even when reading throws.
 */
#include "SocketClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ravlo::helper::testing {

int SocketClient::connect(const std::string &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // Saved first, because close may overwrite errno before the message is built.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot connect to " + socketPath + ": " + std::strerror(error));
    }
    return fd;
}

bool SocketClient::sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // One send may take just a part: if 4 of 10 bytes go out, the loop continues with the
        // other 6. MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that could
        // end the test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string SocketClient::readReply(int fd, double timeoutSeconds)
{
    std::string reply;
    char chunk[65536];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        // The timeout starts anew for each wait, so a reply that comes in pieces may take longer
        // in total.
        const int ready = ::poll(&readable, 1, static_cast<int>(timeoutSeconds * 1000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            throw std::runtime_error("no reply in time");
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A receive error ends the reply just as a closed connection does; the result may be
        // partial or empty.
        if (got <= 0)
            break;
        reply.append(chunk, static_cast<std::size_t>(got));
        if (reply.back() == '\n')
            break;
    }
    return reply;
}

std::string SocketClient::roundTrip(const std::string &socketPath, std::string_view bytes, double timeoutSeconds)
{
    const int fd = connect(socketPath);
    // The engine may close early (a request over its limit); read what it said.
    sendAll(fd, bytes);
    try {
        std::string reply = readReply(fd, timeoutSeconds);
        ::close(fd);
        return reply;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

nlohmann::json SocketClient::request(const std::string &socketPath, const std::string &op, const nlohmann::json &params,
                                     double timeoutSeconds)
{
    const nlohmann::json envelope{{"op", op}, {"id", "0badc0de"}, {"params", params}};
    // `dump` escapes line feeds inside strings, so the one added here is the only one sent. An
    // empty reply makes `parse` throw.
    return nlohmann::json::parse(roundTrip(socketPath, envelope.dump() + "\n", timeoutSeconds));
}

} // namespace ravlo::helper::testing
