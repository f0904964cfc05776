#pragma once

#include "Clock.h"
#include "Connection.h"
#include "FrameReader.h"
#include "Handover.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravlo::helper {

// The thread that owns every connection of the engine: those accepted on its socket and those
// the application hands over (see `Handover`). One poll loop accepts, reads requests and writes
// replies without blocking; only a complete request goes to the worker pool, and its reply
// comes back to the loop to be written. A client that connects and stays silent, trickles its
// request or never reads its reply therefore holds no worker, and every such wait has a limit
// (see `Connection`).
//
// Memory: requests over `largeBytes` are read on side by side while together they hold at most
// `largeBudgetBytes` beyond that size; past it, of the socket's connections with such a request
// only the one connected first is read on, and the others wait (their limits standing still)
// until there is room again. One complete request over `largeBytes` is parsed and answered at a
// time (the large-request turn), the others in the order they became complete, so a client
// that stalls in the middle of its request holds the turn from nobody. So however many clients
// send requests near the size limit at once, they hold about the budget, one request at the
// size limit and `largeBytes` each.
//
// At most `maxConnections` of the socket's connections are served at once. One accepted beyond
// that closes the connection that has been idle (connected without sending a byte) longest, or
// is closed unanswered itself when none is idle, so a flood of clients can neither take every
// descriptor of the process nor keep the socket from a client with a request.
//
// The application's own connections, which come through the handover, are never closed for
// another client, do not count against the cap, are read whatever the large requests hold and
// keep only the total read limit (a pause in the middle of a request does not cut them off).
class ConnectionLoop {
public:
    using Respond = std::function<std::string(std::string_view request)>; // the reply line

    struct Settings {
        std::size_t workers = 4;
        std::size_t maxConnections = 256;
        std::size_t largeBytes = 1u << 20;
        std::size_t largeBudgetBytes = 64u << 20;
        FrameReader::Limits limits;
    };

    // `clock` must outlive the loop; `respond` is called on the worker threads.
    ConnectionLoop(Respond respond, Settings settings, const Clock &clock);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop &) = delete;
    ConnectionLoop &operator=(const ConnectionLoop &) = delete;

    // Serves connections accepted on `listenFd`, and those handed over on `handover` (none:
    // only the socket's), until `stopFd` (the read end of a pipe) becomes readable. Throws
    // std::runtime_error when the loop cannot watch its descriptors.
    void serve(int listenFd, int stopFd, Handover *handover = nullptr);
    // After `serve`: closes the connections whose request is not complete yet, answers the
    // requests under way and returns once every reply is written (or its limit passed).
    void finish();

private:
    struct Finished {
        std::uint64_t id;
        std::string reply;
    };

    // One round: waits for the descriptors (and the workers' wake-up), then moves every
    // connection on. Answers true when `stopFd` became readable.
    bool step(int listenFd, int stopFd, Handover *handover);
    int pollTimeoutMs() const;
    void accept(int listenFd);
    void takeHandedOver(Handover &handover);
    void add(int fd, Connection::Origin origin);
    std::size_t socketConnections() const;
    bool closeOldestIdle();
    void noteFull();
    void takeFinished();
    void advance(Connection &connection);
    void handOn(Connection &connection);
    void submit(Connection &connection);
    void pace();
    void releaseTurn(std::uint64_t id);
    void removeDone();
    void post(std::uint64_t id, std::string reply);

    Respond respond_;
    Settings settings_;
    const Clock &clock_;
    int wakeFd_ = -1;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::uint64_t nextId_ = 1;
    bool full_ = false;
    std::optional<std::uint64_t> largeTurn_;
    std::deque<std::uint64_t> queued_; // complete large requests, in the order they became complete
    std::vector<char> scratch_;
    std::mutex finishedMutex_;
    std::vector<Finished> finished_;
    std::unique_ptr<WorkerPool> pool_; // last: its jobs post to the members above
};

} // namespace ravlo::helper
