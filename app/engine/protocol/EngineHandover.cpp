/*
 * Makes the socket pair shared with the engine and passes new connections over it. connect creates
 * a second, stream pair, sends one end across with handOver and returns the other to the caller.
 */
#include "EngineHandover.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace ravlo {

EngineHandover::EngineHandover()
{
    // If the pair cannot be made, both members stay -1 and connect fails at once.
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    ownEnd_ = ends[0];
    engineEnd_ = ends[1];
}

EngineHandover::~EngineHandover()
{
    closeEngineEnd();
    if (ownEnd_ >= 0)
        ::close(ownEnd_);
}

void EngineHandover::closeEngineEnd()
{
    // The exchange leaves -1, so the destructor's later call does not close a reused descriptor
    // number.
    if (engineEnd_ >= 0)
        ::close(std::exchange(engineEnd_, -1));
}

int EngineHandover::connect() const
{
    int ends[2] = {-1, -1};
    if (ownEnd_ < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    const bool taken = handOver(ends[1]);
    ::close(ends[1]); // the engine holds its own copy now, or never will
    if (!taken) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

bool EngineHandover::handOver(int fd) const
{
    char byte = 0;
    iovec data{&byte, 1};
    // CMSG_SPACE counts the trailing padding the buffer needs, whereas CMSG_LEN below counts only
    // the header and the descriptor.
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
        // MSG_DONTWAIT makes a full queue an error instead of a wait; only an interruption is
        // tried again.
        sent = ::sendmsg(ownEnd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == 1;
}

} // namespace ravlo
