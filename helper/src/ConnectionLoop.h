#pragma once

#include "Clock.h"
#include "Connection.h"
#include "FrameReader.h"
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

// The thread that owns every connection of the engine's socket. One poll loop accepts, reads
// requests and writes replies without blocking; only a complete request goes to the worker
// pool, and its reply comes back to the loop to be written. A client that connects and stays
// silent, trickles its request or never reads its reply therefore holds no worker, and every
// such wait has a total limit (see `Connection`).
//
// Memory: a request over `largeBytes` is read past that size, parsed and answered only while
// it holds the large-request turn, which one connection has at a time; the others stop being
// read at that size (their read limit standing still) and take the turn in the order they
// reached it. So however many clients send requests near the size limit at once, one of them
// is buffered in full and the rest hold about `largeBytes` each.
//
// At most `maxConnections` connections are served at once; one accepted beyond that is closed
// unanswered, so a flood of clients cannot take every descriptor of the process.
class ConnectionLoop {
public:
    using Respond = std::function<std::string(std::string_view request)>; // the reply line

    struct Settings {
        std::size_t workers = 4;
        std::size_t maxConnections = 256;
        std::size_t largeBytes = 1u << 20;
        FrameReader::Limits limits;
    };

    // `clock` must outlive the loop; `respond` is called on the worker threads.
    ConnectionLoop(Respond respond, Settings settings, const Clock &clock);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop &) = delete;
    ConnectionLoop &operator=(const ConnectionLoop &) = delete;

    // Serves connections accepted on `listenFd` until `stopFd` (the read end of a pipe)
    // becomes readable. Throws std::runtime_error when the loop cannot watch its descriptors.
    void serve(int listenFd, int stopFd);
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
    bool step(int listenFd, int stopFd);
    int pollTimeoutMs() const;
    void accept(int listenFd);
    void takeFinished();
    void advance(Connection &connection);
    void handOn(Connection &connection);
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
    std::deque<std::uint64_t> waitingForTurn_;
    std::vector<char> scratch_;
    std::mutex finishedMutex_;
    std::vector<Finished> finished_;
    std::unique_ptr<WorkerPool> pool_; // last: its jobs post to the members above
};

} // namespace ravlo::helper
