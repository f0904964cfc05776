#pragma once

// What every memory-pressure watch must do, run against the scripted fake and against the
// poll of a pressure stall file. A backend comes with the means to put the system under
// memory pressure and to take it off again, and to let the watch see the system as it is now.

#include "pressure/MemoryPressure.h"

#include <gtest/gtest.h>

#include <functional>

namespace ravlo::testing {

struct MemoryPressureUnderTest {
    MemoryPressure &watch;
    std::function<void()> raise; // the system comes under memory pressure
    std::function<void()> ease;  // the pressure is gone
    std::function<void()> look;  // the watch takes its next look at the system
};

inline void checkMemoryPressureContract(MemoryPressureUnderTest t)
{
    MemoryPressure &w = t.watch;
    int signalled = 0;
    QObject context;
    QObject::connect(&w, &MemoryPressure::pressure, &context, [&] { ++signalled; });

    // Nothing is watched before start().
    EXPECT_FALSE(w.isWatching());
    t.raise();
    t.look();
    EXPECT_EQ(signalled, 0);
    t.ease();

    // One signal per episode of pressure, however long it lasts.
    w.start();
    EXPECT_TRUE(w.isWatching());
    t.look();
    EXPECT_EQ(signalled, 0);
    t.raise();
    t.look();
    EXPECT_EQ(signalled, 1);
    t.look();
    EXPECT_EQ(signalled, 1);
    t.ease();
    t.look();
    t.raise();
    t.look();
    EXPECT_EQ(signalled, 2);

    // A second start() changes nothing.
    w.start();
    t.look();
    EXPECT_EQ(signalled, 2);

    // Nothing after stop(), until the next start().
    t.ease();
    t.look();
    w.stop();
    EXPECT_FALSE(w.isWatching());
    t.raise();
    t.look();
    EXPECT_EQ(signalled, 2);
    w.start();
    t.look();
    EXPECT_EQ(signalled, 3); // the pressure that is there at the start counts
    w.stop();
}

} // namespace ravlo::testing
