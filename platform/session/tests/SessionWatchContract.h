#pragma once

// What every session watch must do, run against the scripted fake and against logind and the
// screen saver (on stand-ins of them). A backend comes with the means to put the screens to
// sleep and to bring another session to the front, as the system would.

#include "session/SessionWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace ravlo::testing {

struct SessionWatchUnderTest {
    SessionWatch &watch;
    // The screens wake (true) or go to sleep (false).
    std::function<void(bool)> setScreensAwake;
    // This session comes to the front (true) or another one does (false).
    std::function<void(bool)> setSessionActive;
    // Tells the backend what must change nothing: other sessions, other properties, values of
    // the wrong type, the values it has again. Made with the screens asleep and the session
    // in the back.
    std::function<void()> sendNoise;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

inline void checkSessionWatchContract(SessionWatchUnderTest t)
{
    using State = std::pair<bool, bool>; // screens awake, session active
    std::vector<State> seen;             // the state at each changed()
    SessionWatch &w = t.watch;
    QObject::connect(&w, &SessionWatch::changed, &w, [&] { seen.emplace_back(w.screensAwake(), w.sessionActive()); });

    // Someone can see the session until the system says otherwise.
    EXPECT_TRUE(w.screensAwake());
    EXPECT_TRUE(w.sessionActive());

    // Each value follows the system, one change at a time.
    t.setScreensAwake(false);
    ASSERT_TRUE(t.waitUntil([&] { return !w.screensAwake(); }));
    t.setSessionActive(false);
    ASSERT_TRUE(t.waitUntil([&] { return !w.sessionActive(); }));
    EXPECT_EQ(seen, (std::vector<State>{{false, true}, {false, false}}));

    // Nothing else moves either value; the change sent after the noise shows it has been seen.
    t.sendNoise();
    t.setScreensAwake(true);
    ASSERT_TRUE(t.waitUntil([&] { return w.screensAwake(); }));
    EXPECT_FALSE(w.sessionActive());
    EXPECT_EQ(seen, (std::vector<State>{{false, true}, {false, false}, {true, false}}));

    // The same value again is no change.
    t.setScreensAwake(true);
    t.setSessionActive(true);
    ASSERT_TRUE(t.waitUntil([&] { return w.sessionActive(); }));
    EXPECT_EQ(seen, (std::vector<State>{{false, true}, {false, false}, {true, false}, {true, true}}));
}

} // namespace ravlo::testing
