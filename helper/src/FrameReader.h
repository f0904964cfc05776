#pragma once

#include "Clock.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ravlo::helper {

// Assembles one request from the bytes a connection receives: the bytes up to the first line
// feed (the line feed and anything after it are not part of the request), at most `maxBytes`.
// It does no input of its own, so the connection loop feeds it whatever arrives.
//
// The whole request must arrive within `totalSeconds` of the reader's making, on `clock`: a
// client that trickles a byte now and then is cut off at that limit all the same. Once its
// first byte has come, a request whose bytes stop for `stallSeconds` is cut off too, so that a
// client stuck in the middle of a large request gives up its memory and its place soon. Time
// the engine itself makes the client wait (between `pause` and `resume`: the engine is not
// reading it) counts against neither limit.
class FrameReader {
public:
    struct Limits {
        std::size_t maxBytes = 32u << 20; // the request without its line feed
        double totalSeconds = 10;
        double stallSeconds = 2; // infinity: no limit but the total one
    };

    enum class Outcome {
        Reading,     // no line feed yet
        Complete,    // a line feed arrived
        ClosedEarly, // the client closed (or half-closed) after sending bytes but no line feed
        Empty,       // the client closed without sending anything
        TooLarge,    // more than maxBytes arrived before a line feed
        TimedOut,    // the total limit passed before the request was complete
        Stalled,     // no byte came for stallSeconds in the middle of the request
    };

    // `clock` must outlive the reader.
    FrameReader(const Clock &clock, Limits limits);

    // Takes received bytes; answers the outcome after them (TimedOut when they leave the
    // request incomplete past the limit). Once the outcome is no longer Reading, it stays and
    // further bytes are ignored.
    Outcome append(std::string_view bytes);
    // The client sent its end of stream (bytes it sent before it count, however late).
    Outcome endOfStream();
    // TimedOut once the total limit has passed while still Reading, Stalled once the stall
    // limit has; else the outcome so far.
    Outcome check();
    Outcome outcome() const { return outcome_; }

    void pause();
    void resume();
    // Seconds left until the nearer limit while Reading and not paused (0 once it passed).
    double secondsLeft() const;

    // The request so far (without its line feed).
    std::size_t size() const { return bytes_.size(); }
    std::string_view bytes() const { return bytes_; }
    // Moves the request out; the reader keeps its outcome.
    std::string take() { return std::move(bytes_); }

private:
    const Clock &clock_;
    Limits limits_;
    double deadline_;
    double lastBytesAt_;   // steady seconds when bytes last came (or the reader was made)
    double pausedAt_ = -1; // steady seconds when paused; negative while running
    Outcome outcome_ = Outcome::Reading;
    std::string bytes_;
};

} // namespace ravlo::helper
