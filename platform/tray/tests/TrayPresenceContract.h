#pragma once

// What every tray-presence backend must do, run against the scripted fake, against a stand-in
// StatusNotifierWatcher on the session bus and against an XEmbed tray on the X display. A
// backend comes with a desktop that has no tray host at first, and ways to start a host on it
// and to end that host again.

#include "tray/TrayPresence.h"

#include <QObject>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ravlo::testing {

struct TrayPresenceUnderTest {
    // Made on a desktop without a tray host; it may not have settled yet.
    TrayPresence &presence;
    std::function<void()> hostStarts;
    std::function<void()> hostEnds;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

inline void checkTrayPresenceContract(TrayPresenceUnderTest t)
{
    TrayPresence &presence = t.presence;
    QObject context;
    std::vector<bool> changes;
    int settledSignals = 0;
    QObject::connect(&presence, &TrayPresence::hostAvailableChanged, &context,
                     [&](bool available) { changes.push_back(available); });
    QObject::connect(&presence, &TrayPresence::settledChanged, &context, [&] { ++settledSignals; });
    const bool settledAtFirst = presence.settled();

    // Settles without a host: nothing to show an icon.
    ASSERT_TRUE(t.waitUntil([&] { return presence.settled(); }));
    EXPECT_EQ(settledSignals, settledAtFirst ? 0 : 1);
    EXPECT_FALSE(presence.hostAvailable());
    EXPECT_EQ(changes, std::vector<bool>{});

    // A host starts, ends, and starts again: each change is seen, once, in order.
    const std::vector<std::pair<std::function<void()>, bool>> steps{
        {t.hostStarts, true}, {t.hostEnds, false}, {t.hostStarts, true}, {t.hostEnds, false}};
    std::vector<bool> expected;
    for (const auto &[step, available] : steps) {
        SCOPED_TRACE(available ? "a host starts" : "the host ends");
        step();
        EXPECT_TRUE(t.waitUntil([&, available = available] { return presence.hostAvailable() == available; }));
        expected.push_back(available);
        EXPECT_EQ(changes, expected);
        EXPECT_EQ(presence.property("hostAvailable"), QVariant(available)) << "the property reads the same";
        EXPECT_TRUE(presence.settled()) << "settled for good";
    }
    EXPECT_EQ(settledSignals, settledAtFirst ? 0 : 1) << "settled once";
}

} // namespace ravlo::testing
