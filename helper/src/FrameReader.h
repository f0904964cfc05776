#pragma once

#include <cstddef>
#include <string>

namespace ravlo::helper {

// Reads one request from a connected socket: the bytes up to the first line feed (the line
// feed and anything after it are not part of the request). A client gets `idleSeconds` for
// each wait for more bytes and `totalSeconds` for the whole request, so a slow or stalled
// client cannot hold a worker for ever.
class FrameReader {
public:
    struct Limits {
        std::size_t maxBytes = 32u << 20; // the request without its line feed
        double idleSeconds = 10;
        double totalSeconds = 120;
    };

    enum class Outcome {
        Complete,    // a line feed arrived
        ClosedEarly, // the client closed (or half-closed) after sending bytes but no line feed
        Empty,       // the client closed without sending anything
        TooLarge,    // more than maxBytes arrived before a line feed
        TimedOut,    // a limit passed
        Failed,      // the socket failed
    };

    struct Frame {
        Outcome outcome = Outcome::Failed;
        std::string bytes;
    };

    static Frame read(int fd, const Limits &limits);
};

} // namespace ravlo::helper
