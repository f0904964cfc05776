#pragma once

#include "clock/Clock.h"

#include <QtGlobal>

#include <chrono>
#include <deque>

namespace ravlo {

// The key events this application has just synthesised through XTest, oldest first, so that
// the watch can tell them from other programs' XTest events: both come from the same XTest
// device, but ours come back in the order we sent them.
//
// A returned event is ours when it matches the oldest entry (same X keycode and direction);
// the entry is then consumed. An event that does not match is another program's and leaves
// the queue as it is. The server drops some requests without an event (the release of a key
// that is not down), so entries older than `lostAfter` are discarded before each match and
// each send: a lost event holds up the recognition of our later ones for at most that long.
// GUI thread; times come from `clock`.
class PostedKeyQueue {
public:
    static constexpr std::chrono::milliseconds kLostAfter{500};

    explicit PostedKeyQueue(Clock &clock, Clock::Duration lostAfter = kLostAfter) : clock_(clock), lostAfter_(lostAfter)
    {}

    // Notes a key event just sent (X keycode, press or release).
    void sent(quint32 keycode, bool down);
    // Whether an event that came back from the XTest keyboard is the oldest one we sent; if so
    // it is consumed.
    bool takeReturned(quint32 keycode, bool down);

    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        quint32 keycode;
        bool down;
        Clock::Instant sentAt;
    };

    void dropLost();

    Clock &clock_;
    Clock::Duration lostAfter_;
    std::deque<Entry> entries_;
};

} // namespace ravlo
