#pragma once

#include "StrellState.h"

#include <QString>

#include <chrono>
#include <functional>

class QObject;

namespace ravlo {

class Clock;
class FeedbackSounds;

// Shows failures and takes announcements down again, on the dictation state it is given.
//
// fail(message) shows error(message) with the "Funk" sound and returns the machine to idle
// 3.0 s later, if an error (of any text) is still shown then. clearAnnouncement(after) returns
// the machine to idle once the delay has passed, if an announcement (of any text, not only
// the one shown when the wait began) is still shown then. Several waits may be pending; each
// checks its own condition when it ends. Waits run on the clock and are dropped with
// `context` (the state object). GUI thread only.
class Announcer {
public:
    using Read = std::function<StrellState()>;
    using Assign = std::function<void(StrellState)>;

    static constexpr std::chrono::milliseconds kErrorShown{3000};

    // `clock`, `sounds` and `context` must outlive the announcer; `read` and `assign` reach
    // the published state.
    Announcer(Clock &clock, FeedbackSounds &sounds, QObject &context, Read read, Assign assign);

    void fail(const QString &message);
    void clearAnnouncement(std::chrono::milliseconds after);

private:
    Clock &clock_;
    FeedbackSounds &sounds_;
    QObject &context_;
    Read read_;
    Assign assign_;
};

} // namespace ravlo
