/*
 * Carries one request to the engine and brings back the raw reply bytes. roundTrip gets a
 * connected socket from connect, wraps it in a SocketHandle so that it is closed on every way out,
 * then runs sendAll and receiveReply on it. connect takes the handover when there is one and
 * otherwise opens the socket path, where the length check must precede addressOf and the peer
 * check must precede the first byte sent. Failures travel back as ClientError values, and no state
 * is kept between calls.
 */
#include "DaemonClient.h"

#include "base/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace ravlo {
namespace {

using ClientError = DaemonClient::ClientError;

// Ties the header's number to the platform's structure: on Linux sun_path holds 108 bytes, which
// leaves 107.
static_assert(DaemonClient::maxSocketPathBytes == sizeof(sockaddr_un::sun_path) - 1,
              "the socket path limit is sun_path less its terminating NUL");

constexpr std::size_t receiveBufferBytes = 65536;

constexpr char foreignPeerLine[] =
    "RAVLO: the process on the engine's socket is not the engine this app started; not using it";

void logPathTooLong(qsizetype bytes)
{
    qCWarning(Log::app()).noquote()
        << QStringLiteral("RAVLO: the engine's socket path is too long (%1 bytes, at most %2 fit); not connecting")
               .arg(bytes)
               .arg(DaemonClient::maxSocketPathBytes);
}

// Closes the socket when the round trip ends, whichever way.
class SocketHandle {
public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Gives up ownership: the handle keeps -1, so its destructor closes nothing and the caller
    // must close the descriptor.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address;
    // The zeroed tail supplies the NUL after the path. The copy below has no bound of its own, so
    // the caller must have checked the path against maxSocketPathBytes.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

// Whole seconds of the limit, at least one (a zero timeval would mean no limit at all).
timeval limitOf(double timeoutS)
{
    constexpr double longest = 1e9; // about 31 years: far beyond any caller, and fits time_t
    // 2.9 becomes 2 and 0.4 becomes 1. The cap is applied before the cast because converting a
    // double too large for time_t is undefined; a NaN fails the comparison and also gives 1.
    const double seconds = timeoutS >= 1.0 ? std::trunc(std::min(timeoutS, longest)) : 1.0;
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(seconds);
    return limit;
}

// Failures of these settings are ignored: the exchange then just runs without the limit.
void setLimits(int fd, double timeoutS)
{
    const timeval limit = limitOf(timeoutS);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// The peer is our engine when its process id is the one we started and it runs as our user.
bool isExpectedPeer(int fd, const DaemonClient::ExpectedPeer &expectedPeer)
{
    const std::optional<qint32> expected = expectedPeer();
    // With no engine started there is nobody to match, so the peer is refused. Values below 1 are
    // refused too, because the kernel reports process id 0 for a peer it cannot name in this pid
    // namespace.
    if (!expected || *expected < 1)
        return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    return credentials.pid == *expected && credentials.uid == ::getuid();
}

std::optional<ClientError> sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes: if 60 of 100 go out, the next pass starts at
        // offset 60 with 40 left. MSG_NOSIGNAL turns a closed peer into an error return instead of
        // a SIGPIPE that would end the application.
        const ssize_t written =
            ::send(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // This is how an expired SO_SNDTIMEO shows on a blocking socket.
            return ClientError::timedOut();
        } else {
            return ClientError::notRunning();
        }
    }
    return std::nullopt;
}

Result<QByteArray, ClientError> receiveReply(int fd)
{
    // One buffer serves every pass; only the bytes received in a pass are appended, so leftovers
    // from an earlier one never reach the reply.
    QByteArray buffer(static_cast<qsizetype>(receiveBufferBytes), '\0');
    QByteArray reply;
    for (;;) {
        const ssize_t count = ::recv(fd, buffer.data(), receiveBufferBytes, 0);
        if (count < 0 && errno == EINTR)
            continue;
        // Every receive error other than an interruption ends here, and bytes gathered so far are
        // dropped.
        if (count < 0)
            return ClientError::timedOut();
        if (count == 0)
            break;
        reply.append(buffer.constData(), count);
        // Only the end of what has arrived is looked at, so a reply split over several receives
        // goes on until a piece ends in a line feed.
        if (reply.endsWith('\n'))
            break;
    }
    if (reply.isEmpty())
        return ClientError::timedOut();
    return reply;
}

} // namespace

QString DaemonClient::ClientError::errorDescription() const
{
    switch (case_) {
    case Case::engine:
        return engineText_;
    case Case::notRunning:
        return QStringLiteral("The RAVLO engine isn't running.");
    case Case::timedOut:
        return QStringLiteral("The engine didn't respond in time.");
    case Case::malformed:
        return QStringLiteral("The engine sent a malformed reply.");
    }
    return {};
}

DaemonClient::DaemonClient(QString socketPath, ExpectedPeer expectedPeer, Handover handover)
    : socketPath_(std::move(socketPath)), expectedPeer_(std::move(expectedPeer)), handover_(std::move(handover))
{}

Result<int, ClientError> DaemonClient::connect(double timeoutS) const
{
    // Once a handover exists there is no falling back to the socket path: if the engine does not
    // take it, the request fails. No peer check is needed here, since the pair's other end went to
    // the engine alone.
    if (const std::shared_ptr<const EngineHandover> handover = handover_ ? handover_() : nullptr) {
        const int fd = handover->connect();
        if (fd < 0)
            return ClientError::notRunning();
        setLimits(fd, timeoutS);
        return fd;
    }
    const QByteArray path = socketPath_.toUtf8();
    if (path.size() > maxSocketPathBytes) {
        logPathTooLong(path.size());
        return ClientError::notRunning();
    }
    // Close-on-exec is set at creation, so a process launched from another thread in the meantime
    // cannot inherit the connection.
    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        return ClientError::notRunning();
    setLimits(socket.fd(), timeoutS); // the connect waits no longer than a send either
    const sockaddr_un address = addressOf(path);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return ClientError::notRunning();
    // Checked before anything is sent, so a foreign process listening on the path never sees the
    // request.
    if (expectedPeer_ && !isExpectedPeer(socket.fd(), expectedPeer_)) {
        qCWarning(Log::app()) << foreignPeerLine;
        return ClientError::notRunning();
    }
    // Ownership moves to the caller; every earlier return leaves the closing to the handle.
    return socket.release();
}

Result<QByteArray, ClientError> DaemonClient::roundTrip(const QByteArray &request, double timeoutS) const
{
    const Result<int, ClientError> connected = connect(timeoutS);
    if (!connected.ok())
        return connected.error();
    // From here the descriptor has one owner, whichever way connect obtained it.
    const SocketHandle socket(connected.value());

    if (const auto failure = sendAll(socket.fd(), request + '\n'))
        return *failure;
    return receiveReply(socket.fd());
}

} // namespace ravlo
