#pragma once

#include "Clock.h"
#include "FrameReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravlo::helper {

// One accepted client of the engine's socket, driven by the connection loop: it reads one
// request without blocking, waits while a worker answers it, writes the reply without blocking
// and is done. Every wait on the client has a total limit (`FrameReader` for the request,
// `replySeconds` for the reply), so a client that stalls or trickles costs a descriptor and
// its buffered bytes for that long, never a worker. Owns the descriptor.
class Connection {
public:
    enum class Phase {
        Reading,  // receiving the request
        Waiting,  // not read from while another large request takes its turn
        Handling, // the request is with a worker
        Writing,  // sending the reply
        Done,     // to be closed
    };

    Connection(std::uint64_t id, int fd, const Clock &clock, FrameReader::Limits limits);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The total limit for writing a reply of `bytes`: 10 s, and 1 s more for each MiB.
    static double replySeconds(std::size_t bytes);

    std::uint64_t id() const { return id_; }
    int fd() const { return fd_; }
    Phase phase() const { return phase_; }
    // The poll events this connection waits for (none while Waiting, Handling or Done).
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
    void wait();               // to Waiting; the read limit stands still
    void resume();             // back to Reading
    std::string takeRequest(); // to Handling

    void reply(std::string bytes); // to Writing
    void send();                   // writes what the socket takes; Done once all is sent

    void close() { phase_ = Phase::Done; }

private:
    void settleRead();

    std::uint64_t id_;
    int fd_;
    const Clock &clock_;
    FrameReader reader_;
    std::size_t maxBytes_;
    Phase phase_ = Phase::Reading;
    std::string reply_;
    std::size_t sent_ = 0;
    double replyDeadline_ = 0;
};

} // namespace ravlo::helper
