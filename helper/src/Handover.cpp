/*
 * Takes connections off a Unix socket one message at a time and keeps just the messages that bring
 * exactly one Unix stream socket. `receive` calls `receiveOne` until the wanted number is reached,
 * nothing waits, or the other end is gone. Descriptors a message brought are closed here unless
 * they pass the check and reach the caller. Once the handover ends, `fd_` is -1, which later calls
 * and the destructor test first.
 */
#include "Handover.h"

#include "Log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ravlo::helper {
namespace {

// The application sends one descriptor a message; room for a few more, so that whatever a
// message brings is taken (and closed) rather than left to the kernel to drop.
constexpr std::size_t kMostDescriptors = 8;

// `fstat` rules out plain files and pipes first; domain and type are then asked of the kernel, so
// a TCP stream socket fails on its domain.
bool isUnixSocketOfType(int fd, int type)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX)
        return false;
    int kind = 0;
    length = sizeof kind;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &kind, &length) == 0 && kind == type;
}

std::vector<int> descriptorsIn(msghdr &message)
{
    std::vector<int> fds;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // `cmsg_len` counts the header too, so its padded size comes off first: with a four-byte
        // int, 8 bytes of data make two descriptors.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            // Copied bytewise, since the control data need not be aligned for an int.
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            fds.push_back(fd);
        }
    }
    return fds;
}

} // namespace

Handover::Handover(int fd) : fd_(fd)
{
    // A throw here skips the destructor, so a refused descriptor stays open and remains the
    // caller's.
    if (fd < 0 || !isUnixSocketOfType(fd, SOCK_SEQPACKET))
        throw std::runtime_error("the handover descriptor " + std::to_string(fd) +
                                 " is not a Unix SOCK_SEQPACKET socket");
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

Handover::~Handover()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::vector<int> Handover::receive(std::size_t most)
{
    std::vector<int> taken;
    // A refused message also answers true but adds nothing to `taken`, so it does not use up a
    // place in `most`.
    while (fd_ >= 0 && taken.size() < most && receiveOne(taken)) {
    }
    return taken;
}

bool Handover::receiveOne(std::vector<int> &taken)
{
    char byte = 0;
    iovec data{&byte, 1};
    // The CMSG macros read this buffer as `cmsghdr` records, hence the alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // True without a new entry makes `receive` simply try again after a signal.
    if (got < 0 && errno == EINTR)
        return true;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    // After a failed call the message was not filled in, so its control data must not be read.
    std::vector<int> fds = got < 0 ? std::vector<int>() : descriptorsIn(message);
    if (got <= 0 && fds.empty()) {
        // The application closed its end (or the handover failed): no connection comes this
        // way any more.
        if (got < 0)
            Log::warning(std::string("the handover failed: ") + std::strerror(errno));
        ::close(fd_);
        // Stops the loop in `receive` and keeps the destructor from closing the same number twice.
        fd_ = -1;
        return false;
    }
    // MSG_CTRUNC means the kernel had to drop control data, so even a single good descriptor is
    // refused then.
    const bool oneConnection =
        (message.msg_flags & MSG_CTRUNC) == 0 && fds.size() == 1 && isUnixSocketOfType(fds.front(), SOCK_STREAM);
    if (!oneConnection) {
        Log::warning("the handover brought something other than one connection; it was closed");
        for (const int fd : fds)
            ::close(fd);
        return true;
    }
    ::fcntl(fds.front(), F_SETFL, ::fcntl(fds.front(), F_GETFL) | O_NONBLOCK);
    taken.push_back(fds.front());
    return true;
}

} // namespace ravlo::helper
