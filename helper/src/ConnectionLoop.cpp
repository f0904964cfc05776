/*
 * Serves many clients from one thread, while a worker pool computes the answers. Each `step` polls
 * the sockets, moves bytes, hands finished requests to the pool, paces the large ones and removes
 * connections that are Done. A worker never touches a connection: it gets the request and an id,
 * and `post` puts its reply in `finished_` and wakes the poll through `wakeFd_`, so that
 * `takeFinished` can give it to the connection on the loop's thread. Only `finished_` needs the
 * mutex; the connections, the queue and the large-request turn belong to the loop's thread.
 */
#include "ConnectionLoop.h"

#include "Log.h"
#include "Reply.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ravlo::helper {
namespace {

// The size of the one buffer that the connections share, and so the most that a single `receive`
// takes: a request of 1 MiB needs at least four.
constexpr std::size_t kReceiveBytes = 256u << 10;

} // namespace

ConnectionLoop::ConnectionLoop(Respond respond, Settings settings, const Clock &clock)
    : respond_(std::move(respond)), settings_(settings), clock_(clock), scratch_(kReceiveBytes)
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throw std::runtime_error(std::string("cannot make the socket loop's wake-up: ") + std::strerror(errno));
    pool_ = std::make_unique<WorkerPool>(settings_.workers);
}

// `wakeFd_` has to stay open until the pool is gone, since the last jobs still write to it in
// `post`.
ConnectionLoop::~ConnectionLoop()
{
    pool_.reset(); // the jobs under way finish and post before the rest goes
    connections_.clear();
    ::close(wakeFd_);
}

void ConnectionLoop::serve(int listenFd, int stopFd, Handover *handover)
{
    while (!step(listenFd, stopFd, handover)) {
    }
}

// Drops the clients whose request is not complete and runs the loop until the others have their
// replies. The descriptors of -1 make `poll` skip those places, so no new client comes in. The
// wait for a worker has no limit here; the writing of a reply has that of `replySeconds`.
void ConnectionLoop::finish()
{
    for (auto &[id, connection] : connections_) {
        const auto phase = connection->phase();
        if ((phase == Connection::Phase::Reading || phase == Connection::Phase::Waiting) && !connection->hasRequest())
            connection->close();
    }
    removeDone();
    while (!connections_.empty())
        step(-1, -1, nullptr);
}

int ConnectionLoop::pollTimeoutMs() const
{
    double soonest = -1;
    for (const auto &[id, connection] : connections_) {
        const double left = connection->secondsLeft();
        if (left >= 0 && (soonest < 0 || left < soonest))
            soonest = left;
    }
    if (soonest < 0)
        return -1;
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a row of polls with a timeout
    // of 0. The cap of an hour keeps the product within int, even for an endless limit; waking
    // early only means one more round.
    return static_cast<int>(std::ceil(std::min(soonest, 3600.0) * 1000.0));
}

bool ConnectionLoop::step(int listenFd, int stopFd, Handover *handover)
{
    // The first four places are fixed and the connections follow, so `polled[i]` belongs to
    // `watched[i + kConnectionsFrom]`. The pointers hold for the whole round, as connections are
    // erased only in `removeDone` at its end.
    std::vector<pollfd> watched = {
        {wakeFd_, POLLIN, 0}, {stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}, {handover ? handover->fd() : -1, POLLIN, 0}};
    constexpr std::size_t kConnectionsFrom = 4;
    std::vector<Connection *> polled;
    for (auto &[id, connection] : connections_) {
        if (const short events = connection->events(); events != 0) {
            watched.push_back({connection->fd(), events, 0});
            polled.push_back(connection.get());
        }
    }
    const int ready = ::poll(watched.data(), watched.size(), pollTimeoutMs());
    // An interrupted poll counts as a round without events: the limits below are still checked.
    if (ready < 0 && errno != EINTR)
        throw std::runtime_error(std::string("the socket cannot be watched: ") + std::strerror(errno));
    if (ready > 0) {
        if (watched[0].revents != 0)
            takeFinished();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Connection &connection = *polled[i];
            const short revents = watched[i + kConnectionsFrom].revents;
            if (revents == 0)
                continue;
            // `poll` also reports POLLERR and POLLHUP unasked; the read or write made here finds
            // out what happened and sets the phase.
            if (connection.phase() == Connection::Phase::Reading)
                connection.receive(scratch_.data(), scratch_.size());
            else if (connection.phase() == Connection::Phase::Writing)
                connection.send();
        }
        // New clients come after the reads above, so a request that has just arrived keeps its
        // connection from looking idle when a place is needed.
        if (watched[2].revents != 0)
            accept(listenFd);
        if (watched[3].revents != 0)
            takeHandedOver(*handover);
    }
    // Runs for every connection, with or without an event, because a limit can pass in silence.
    // `pace` comes after it to count the phases as they are now, and a stop is answered only once
    // the round's work is done.
    for (auto &[id, connection] : connections_)
        advance(*connection);
    pace();
    removeDone();
    return ready > 0 && watched[1].revents != 0;
}

void ConnectionLoop::accept(int listenFd)
{
    // A few at a time, so that a flood of clients does not starve the ones already connected.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (socketConnections() >= settings_.maxConnections) {
            noteFull();
            // When no place can be made, the newcomer is closed and the next one tried, which may
            // find an idle connection gone by then.
            if (!closeOldestIdle()) {
                ::close(fd);
                continue;
            }
        }
        add(fd, Connection::Origin::Socket);
    }
}

void ConnectionLoop::takeHandedOver(Handover &handover)
{
    for (const int fd : handover.receive(16))
        add(fd, Connection::Origin::Application);
}

void ConnectionLoop::add(int fd, Connection::Origin origin)
{
    // The application may pause within a request for as long as it likes; the other limits still
    // hold for it.
    FrameReader::Limits limits = settings_.limits;
    if (origin == Connection::Origin::Application)
        limits.stallSeconds = std::numeric_limits<double>::infinity();
    // Ids only count up, so a reply that comes late for a removed connection cannot reach a newer
    // one.
    const std::uint64_t id = nextId_++;
    connections_.emplace(id, std::make_unique<Connection>(id, fd, origin, clock_, limits));
}

std::size_t ConnectionLoop::socketConnections() const
{
    // Handed-over connections do not count towards the limit. Done ones are left out too, so a
    // place made by `closeOldestIdle` is free before `removeDone` erases it.
    return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(), [](const auto &entry) {
        return entry.second->origin() == Connection::Origin::Socket && entry.second->phase() != Connection::Phase::Done;
    }));
}

// The connections are kept in the order they came, so the first idle one is the one idle longest.
// What has arrived counts: a client whose request is on its way is not idle, and one that has
// gone frees its place itself.
bool ConnectionLoop::closeOldestIdle()
{
    for (auto &[id, connection] : connections_) {
        if (connection->origin() != Connection::Origin::Socket || !connection->idle())
            continue;
        connection->receive(scratch_.data(), scratch_.size());
        if (connection->idle())
            connection->close();
        if (connection->phase() == Connection::Phase::Done)
            return true;
    }
    return false;
}

void ConnectionLoop::noteFull()
{
    if (!full_)
        Log::warning("the socket serves " + std::to_string(settings_.maxConnections) +
                     " connections: a further one closes the one idle longest, or is closed unanswered when none is "
                     "idle");
    full_ = true;
}

void ConnectionLoop::advance(Connection &connection)
{
    connection.checkLimits(scratch_.data(), scratch_.size());
    if (connection.phase() == Connection::Phase::Reading && connection.hasRequest())
        handOn(connection);
    // The turn ends when the reply starts to leave, so a client that is slow to read it does not
    // hold up the next large request.
    if (connection.phase() == Connection::Phase::Writing || connection.phase() == Connection::Phase::Done)
        releaseTurn(connection.id());
}

// A complete request goes to the pool; one over `largeBytes` only with the large-request turn,
// else it queues for it.
void ConnectionLoop::handOn(Connection &connection)
{
    if (connection.requestBytes() > settings_.largeBytes) {
        if (largeTurn_) {
            connection.queue();
            queued_.push_back(connection.id());
            return;
        }
        largeTurn_ = connection.id();
    }
    submit(connection);
}

void ConnectionLoop::submit(Connection &connection)
{
    // The job holds the id and not the connection, which may be gone when the reply is ready. An
    // exception becomes an error reply, as the connection would otherwise stay in Handling with no
    // limit to end it.
    pool_->submit([this, id = connection.id(), request = connection.takeRequest()]() mutable {
        std::string reply;
        try {
            reply = respond_(request);
        } catch (const std::exception &error) {
            Log::error(std::string("a request failed: ") + error.what());
            reply = Reply::serialize(Reply::error(error.what()));
        }
        std::string().swap(request); // the request's memory goes before the reply waits for its client
        post(id, std::move(reply));
    });
}

// Decides which of the socket's incomplete requests over `largeBytes` are read on: all of them
// while the large requests hold no more than the budget beyond that size, else the one of the
// connection that came first alone, so that one of them always gets on.
void ConnectionLoop::pace()
{
    const auto holds = [](Connection::Phase phase) {
        return phase == Connection::Phase::Reading || phase == Connection::Phase::Waiting ||
               phase == Connection::Phase::Queued;
    };
    // Only the part over `largeBytes` counts. With `largeBytes` at 8 MiB and a budget of 10 MiB,
    // requests of 14 and 15 MiB hold 6 + 7 = 13 MiB: the first reads on and the second waits.
    // Handed-over requests add to the sum but are never paused.
    std::size_t held = 0;
    for (const auto &[id, connection] : connections_) {
        if (holds(connection->phase()) && connection->requestBytes() > settings_.largeBytes)
            held += connection->requestBytes() - settings_.largeBytes;
    }
    bool earliest = true;
    for (auto &[id, connection] : connections_) {
        if (connection->origin() != Connection::Origin::Socket || connection->requestBytes() <= settings_.largeBytes)
            continue;
        const bool waiting = connection->phase() == Connection::Phase::Waiting;
        const bool reading = connection->phase() == Connection::Phase::Reading && !connection->hasRequest();
        if (!waiting && !reading)
            continue;
        const bool readOn = earliest || held <= settings_.largeBudgetBytes;
        earliest = false;
        if (readOn && waiting)
            connection->resume();
        else if (!readOn && reading)
            connection->wait();
    }
}

void ConnectionLoop::releaseTurn(std::uint64_t id)
{
    if (largeTurn_ != id)
        return;
    largeTurn_.reset();
    // Queued connections that have gone are passed over; the first one still waiting gets the
    // turn. Calls for an id without the turn do nothing, so releasing twice does no harm.
    while (!queued_.empty() && !largeTurn_) {
        const std::uint64_t next = queued_.front();
        queued_.pop_front();
        const auto found = connections_.find(next);
        if (found == connections_.end() || found->second->phase() != Connection::Phase::Queued)
            continue;
        largeTurn_ = next;
        submit(*found->second);
    }
}

void ConnectionLoop::post(std::uint64_t id, std::string reply)
{
    {
        // Called on a worker's thread. The reply must be in the list before the wake-up is
        // written, or the loop could wake and find nothing.
        const std::lock_guard lock(finishedMutex_);
        finished_.push_back({id, std::move(reply)});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionLoop::takeFinished()
{
    // The counter is cleared before the list is taken: a reply posted in between is taken now and
    // costs one empty round. The other way round, its wake-up would be lost and the reply left
    // lying. Several posts may share one wake-up, hence the whole list.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    std::vector<Finished> finished;
    {
        const std::lock_guard lock(finishedMutex_);
        finished.swap(finished_);
    }
    for (Finished &f : finished) {
        if (const auto found = connections_.find(f.id); found != connections_.end())
            found->second->reply(std::move(f.reply));
    }
}

void ConnectionLoop::removeDone()
{
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->second->phase() == Connection::Phase::Done) {
            releaseTurn(it->first);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    // Lets `noteFull` warn again the next time the places run out; until then it stays silent.
    if (full_ && socketConnections() < settings_.maxConnections)
        full_ = false;
}

} // namespace ravlo::helper
