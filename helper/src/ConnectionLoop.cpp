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
#include <stdexcept>

namespace ravlo::helper {
namespace {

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

ConnectionLoop::~ConnectionLoop()
{
    pool_.reset(); // the jobs under way finish and post before the rest goes
    connections_.clear();
    ::close(wakeFd_);
}

void ConnectionLoop::serve(int listenFd, int stopFd)
{
    while (!step(listenFd, stopFd)) {
    }
}

void ConnectionLoop::finish()
{
    for (auto &[id, connection] : connections_) {
        const auto phase = connection->phase();
        if ((phase == Connection::Phase::Reading || phase == Connection::Phase::Waiting) && !connection->hasRequest())
            connection->close();
    }
    waitingForTurn_.erase(
        std::remove_if(waitingForTurn_.begin(), waitingForTurn_.end(),
                       [&](std::uint64_t id) { return connections_.at(id)->phase() == Connection::Phase::Done; }),
        waitingForTurn_.end());
    removeDone();
    while (!connections_.empty())
        step(-1, -1);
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
    return static_cast<int>(std::ceil(std::min(soonest, 3600.0) * 1000.0));
}

bool ConnectionLoop::step(int listenFd, int stopFd)
{
    std::vector<pollfd> watched = {{wakeFd_, POLLIN, 0}, {stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
    std::vector<Connection *> polled;
    for (auto &[id, connection] : connections_) {
        if (const short events = connection->events(); events != 0) {
            watched.push_back({connection->fd(), events, 0});
            polled.push_back(connection.get());
        }
    }
    const int ready = ::poll(watched.data(), watched.size(), pollTimeoutMs());
    if (ready < 0 && errno != EINTR)
        throw std::runtime_error(std::string("the socket cannot be watched: ") + std::strerror(errno));
    if (ready > 0) {
        if (watched[0].revents != 0)
            takeFinished();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Connection &connection = *polled[i];
            const short revents = watched[i + 3].revents;
            if (revents == 0)
                continue;
            if (connection.phase() == Connection::Phase::Reading)
                connection.receive(scratch_.data(), scratch_.size());
            else if (connection.phase() == Connection::Phase::Writing)
                connection.send();
        }
        if (watched[2].revents != 0)
            accept(listenFd);
    }
    for (auto &[id, connection] : connections_)
        advance(*connection);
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
        if (connections_.size() >= settings_.maxConnections) {
            ::close(fd);
            if (!full_)
                Log::warning("the socket serves " + std::to_string(settings_.maxConnections) +
                             " connections; further ones are closed unanswered");
            full_ = true;
            continue;
        }
        const std::uint64_t id = nextId_++;
        connections_.emplace(id, std::make_unique<Connection>(id, fd, clock_, settings_.limits));
    }
}

void ConnectionLoop::advance(Connection &connection)
{
    connection.checkLimits(scratch_.data(), scratch_.size());
    if (connection.phase() == Connection::Phase::Reading)
        handOn(connection);
    if (connection.phase() == Connection::Phase::Writing || connection.phase() == Connection::Phase::Done)
        releaseTurn(connection.id());
}

// A connection past `largeBytes` goes on only with the large-request turn; a complete request
// goes to the pool.
void ConnectionLoop::handOn(Connection &connection)
{
    const std::uint64_t id = connection.id();
    if (connection.requestBytes() > settings_.largeBytes && largeTurn_ != id) {
        if (largeTurn_) {
            connection.wait();
            waitingForTurn_.push_back(id);
            return;
        }
        largeTurn_ = id;
    }
    if (!connection.hasRequest())
        return;
    pool_->submit([this, id, request = connection.takeRequest()]() mutable {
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

void ConnectionLoop::releaseTurn(std::uint64_t id)
{
    if (largeTurn_ != id)
        return;
    largeTurn_.reset();
    while (!waitingForTurn_.empty() && !largeTurn_) {
        const std::uint64_t next = waitingForTurn_.front();
        waitingForTurn_.pop_front();
        Connection &connection = *connections_.at(next);
        largeTurn_ = next;
        connection.resume();
        handOn(connection);
    }
}

void ConnectionLoop::post(std::uint64_t id, std::string reply)
{
    {
        const std::lock_guard lock(finishedMutex_);
        finished_.push_back({id, std::move(reply)});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionLoop::takeFinished()
{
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
    if (full_ && connections_.size() < settings_.maxConnections)
        full_ = false;
}

} // namespace ravlo::helper
