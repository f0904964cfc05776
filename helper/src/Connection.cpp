/*
 * Moves one client's socket through its phases without ever blocking on it. `receive` and
 * `checkLimits` feed the frame reader and leave it to `settleRead` to turn the reader's outcome
 * into a phase: an error reply, Done, or still Reading. The loop then takes a finished request out
 * with `takeRequest`, and `reply` starts the answer, which `send` carries on from `sent_` each
 * time the socket has room. Nothing here is locked, so a single thread has to make the calls.
 */
#include "Connection.h"

#include "Log.h"
#include "Reply.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ravlo::helper {

Connection::Connection(std::uint64_t id, int fd, Origin origin, const Clock &clock, FrameReader::Limits limits)
    : id_(id), fd_(fd), origin_(origin), clock_(clock), reader_(clock, limits), maxBytes_(limits.maxBytes)
{}

Connection::~Connection()
{
    ::close(fd_);
}

// A reply of 5 MiB gets 10 + 5 = 15 s.
double Connection::replySeconds(std::size_t bytes)
{
    return 10.0 + static_cast<double>(bytes) / static_cast<double>(1u << 20);
}

short Connection::events() const
{
    // Once the request is there, POLLIN is no longer asked for: bytes or a hang-up behind it would
    // otherwise wake the loop again and again.
    if (phase_ == Phase::Reading && !hasRequest())
        return POLLIN;
    if (phase_ == Phase::Writing)
        return POLLOUT;
    return 0;
}

double Connection::secondsLeft() const
{
    if (phase_ == Phase::Reading && !hasRequest())
        return reader_.secondsLeft();
    // A deadline already passed gives 0, because a negative answer means that there is no limit.
    if (phase_ == Phase::Writing)
        return std::max(0.0, replyDeadline_ - clock_.steadySeconds());
    return -1;
}

bool Connection::idle() const
{
    return phase_ == Phase::Reading && reader_.outcome() == FrameReader::Outcome::Reading && reader_.size() == 0;
}

bool Connection::hasRequest() const
{
    // ClosedEarly counts as a request too: `settleRead` leaves it in Reading, and it is handed on
    // like a complete one.
    const auto outcome = reader_.outcome();
    return outcome == FrameReader::Outcome::Complete || outcome == FrameReader::Outcome::ClosedEarly;
}

// Makes one `recv` call. With nothing to read the phase stays as it is, a real error goes to Done
// without a reply, and 0 bytes tell the reader that the client has finished sending.
bool Connection::receive(char *scratch, std::size_t size)
{
    const ssize_t got = ::recv(fd_, scratch, size, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    if (got < 0) {
        phase_ = Phase::Done;
        return false;
    }
    if (got == 0)
        reader_.endOfStream();
    else
        reader_.append(std::string_view(scratch, static_cast<std::size_t>(got)));
    settleRead();
    return got > 0;
}

void Connection::checkLimits(char *scratch, std::size_t size)
{
    if (phase_ == Phase::Reading && !hasRequest()) {
        if (reader_.secondsLeft() > 0)
            return;
        // What the client sent before the limit counts: take what has arrived before judging.
        while (phase_ == Phase::Reading && reader_.outcome() == FrameReader::Outcome::Reading &&
               receive(scratch, size)) {
        }
        reader_.check();
        settleRead();
    } else if (phase_ == Phase::Writing && clock_.steadySeconds() >= replyDeadline_) {
        Log::warning("a client did not take its reply within " +
                     std::to_string(static_cast<int>(replySeconds(reply_.size()))) + " s; its connection was closed");
        phase_ = Phase::Done;
    }
}

void Connection::settleRead()
{
    // `checkLimits` can come here after `receive` has already settled the phase; a second error
    // reply would then start over one that may be partly sent.
    if (phase_ != Phase::Reading)
        return;
    switch (reader_.outcome()) {
    case FrameReader::Outcome::Reading:
    case FrameReader::Outcome::Complete:
    case FrameReader::Outcome::ClosedEarly:
        break;
    case FrameReader::Outcome::Empty:
        phase_ = Phase::Done;
        break;
    case FrameReader::Outcome::TooLarge:
        reply(Reply::serialize(Reply::error("the request is larger than " + std::to_string(maxBytes_) + " bytes")));
        break;
    case FrameReader::Outcome::TimedOut:
        if (reader_.size() == 0)
            phase_ = Phase::Done;
        else
            reply(Reply::serialize(Reply::error("the request did not arrive in time")));
        break;
    case FrameReader::Outcome::Stalled:
        reply(Reply::serialize(Reply::error("the request stopped arriving before it was complete")));
        break;
    }
}

void Connection::wait()
{
    reader_.pause();
    phase_ = Phase::Waiting;
}

void Connection::resume()
{
    reader_.resume();
    phase_ = Phase::Reading;
}

void Connection::queue()
{
    phase_ = Phase::Queued;
}

std::string Connection::takeRequest()
{
    phase_ = Phase::Handling;
    return reader_.take();
}

void Connection::reply(std::string bytes)
{
    // The deadline covers the whole reply and does not move as bytes leave. The first `send`
    // follows at once, so a reply that fits the socket's buffer is Done without another poll.
    reply_ = std::move(bytes);
    sent_ = 0;
    replyDeadline_ = clock_.steadySeconds() + replySeconds(reply_.size());
    phase_ = Phase::Writing;
    send();
}

void Connection::send()
{
    while (sent_ < reply_.size()) {
        // If the socket takes 60,000 of 100,000 bytes, the next round starts at byte 60,000.
        // MSG_NOSIGNAL turns the SIGPIPE of a departed client, which would end the process, into
        // an error.
        const ssize_t sent = ::send(fd_, reply_.data() + sent_, reply_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            sent_ += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        phase_ = Phase::Done; // the client went away
        return;
    }
    phase_ = Phase::Done;
}

} // namespace ravlo::helper
