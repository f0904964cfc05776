#pragma once

#include "Clock.h"
#include "FrameReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravlo::helper {

// One client of the engine, driven by the connection loop: it reads one request without
// blocking, waits while a worker answers it, writes the reply without blocking and is done.
// Every wait on the client has a limit (`FrameReader` for the request, `replySeconds` for the
// reply), so a client that stalls or trickles costs a descriptor and its buffered bytes for
// that long, never a worker. Owns the descriptor.
class Connection {
public:
    enum class Phase {
        Reading,  // receiving the request
        Waiting,  // not read from while other large requests hold the memory set aside for them
        Queued,   // complete, waiting for the turn to answer a large request
        Handling, // the request is with a worker
        Writing,  // sending the reply
        Done,     // to be closed
    };

    // Where the connection came from: the engine's socket, which every process of the user can
    // reach, or the handover, which only the application that started the engine holds.
    enum class Origin { Socket, Application };

    Connection(std::uint64_t id, int fd, Origin origin, const Clock &clock, FrameReader::Limits limits);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The total limit for writing a reply of `bytes`: 10 s, and 1 s more for each MiB.
    static double replySeconds(std::size_t bytes);

    std::uint64_t id() const { return id_; }
    int fd() const { return fd_; }
    Origin origin() const { return origin_; }
    Phase phase() const { return phase_; }
    // Reading, and nothing of the request has come yet.
    bool idle() const;
    // The poll events this connection waits for (none while Waiting, Queued, Handling or Done).
    short events() const;
    // Seconds until the limit of the current phase; negative when the phase has none.
    double secondsLeft() const;

    // Reads what has arrived into the request (`scratch` is the loop's receive buffer). When
    // the request is over or broken, the connection moves to Writing (an error reply) or Done;
    // a complete request stays Reading with `hasRequest()` true, for the loop to hand on.
    // Answers true when bytes arrived.
    bool receive(char *scratch, std::size_t size);
    // Moves a connection whose read limit has passed to its error reply (after taking the
    // bytes that had arrived) or to Done; and one whose reply did not leave in time to Done.
    void checkLimits(char *scratch, std::size_t size);

    bool hasRequest() const;
    std::size_t requestBytes() const { return reader_.size(); }
    void wait();               // to Waiting; the read limits stand still
    void resume();             // back to Reading
    void queue();              // a complete request to Queued
    std::string takeRequest(); // to Handling

    void reply(std::string bytes); // to Writing
    void send();                   // writes what the socket takes; Done once all is sent

    void close() { phase_ = Phase::Done; }

private:
    void settleRead();

    std::uint64_t id_;
    int fd_;
    Origin origin_;
    const Clock &clock_;
    FrameReader reader_;
    std::size_t maxBytes_;
    Phase phase_ = Phase::Reading;
    std::string reply_;
    std::size_t sent_ = 0;
    double replyDeadline_ = 0;
};

} // namespace ravlo::helper
