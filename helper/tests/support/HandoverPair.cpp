/*
 * Passes descriptors to the engine over a local socket pair. `connect` makes a second pair, sends
 * one half through `handOver` and returns the other. An end set to -1 has been closed or given
 * away, so the destructor closes just what is left.
 */
#include "HandoverPair.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ravlo::helper::testing {

HandoverPair::HandoverPair()
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
    ownEnd_ = ends[0];
    engineEnd_ = ends[1];
}

HandoverPair::~HandoverPair()
{
    closeOwnEnd();
    if (engineEnd_ >= 0)
        ::close(engineEnd_);
}

int HandoverPair::releaseEngineEnd()
{
    return std::exchange(engineEnd_, -1);
}

void HandoverPair::closeOwnEnd()
{
    if (ownEnd_ >= 0)
        ::close(std::exchange(ownEnd_, -1));
}

bool HandoverPair::handOver(int fd) const
{
    // The single byte gives the control data a message to travel with, and makes 1 the result of a
    // successful send.
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ssize_t sent = -1;
    do {
        sent = ::sendmsg(ownEnd_, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == 1;
}

int HandoverPair::connect() const
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
    // A sent descriptor has its own reference in the kernel, so the local copy is closed either
    // way; left open, it would keep the caller from seeing the connection end.
    const bool taken = handOver(ends[1]);
    ::close(ends[1]);
    if (!taken) {
        ::close(ends[0]);
        throw std::runtime_error("the handover did not take the connection");
    }
    return ends[0];
}

} // namespace ravlo::helper::testing
