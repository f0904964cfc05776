#pragma once

// What every appearance backend must do, run against the scripted fake and against the desktop
// portal's settings (on a stand-in portal). A backend comes with the means to change the
// desktop's look as a user would.

#include "appearance/Appearance.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ravlo::testing {

struct AppearanceUnderTest {
    Appearance &appearance;
    // The desktop turns dark (true) or light (false).
    std::function<void(bool)> setDark;
    // The user asks for fewer animations (true) or for all of them (false).
    std::function<void(bool)> setReduceMotion;
    // Tells the backend what must change nothing: other settings, values of the wrong type, the
    // values it has again. Made with the desktop dark and reducing motion.
    std::function<void()> sendNoise;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

inline void checkAppearanceContract(AppearanceUnderTest t)
{
    std::vector<bool> darkSignals, reduceSignals;
    QObject::connect(&t.appearance, &Appearance::darkChanged, &t.appearance,
                     [&](bool dark) { darkSignals.push_back(dark); });
    QObject::connect(&t.appearance, &Appearance::reduceMotionChanged, &t.appearance,
                     [&](bool reduce) { reduceSignals.push_back(reduce); });
    Appearance &a = t.appearance;

    // Light with every animation until the desktop says otherwise.
    EXPECT_FALSE(a.dark());
    EXPECT_FALSE(a.reduceMotion());

    // Each value follows the desktop and signals its new value, the other stays.
    t.setDark(true);
    ASSERT_TRUE(t.waitUntil([&] { return a.dark(); }));
    EXPECT_FALSE(a.reduceMotion());
    t.setReduceMotion(true);
    ASSERT_TRUE(t.waitUntil([&] { return a.reduceMotion(); }));
    EXPECT_TRUE(a.dark());
    EXPECT_EQ(darkSignals, std::vector<bool>{true});
    EXPECT_EQ(reduceSignals, std::vector<bool>{true});

    // Nothing else moves either value; the change sent after the noise shows it has been seen.
    t.sendNoise();
    t.setDark(false);
    ASSERT_TRUE(t.waitUntil([&] { return !a.dark(); }));
    EXPECT_TRUE(a.reduceMotion());
    EXPECT_EQ(darkSignals, (std::vector<bool>{true, false}));
    EXPECT_EQ(reduceSignals, std::vector<bool>{true});

    // The same value again is no change and sends no signal.
    t.setDark(false);
    t.setReduceMotion(false);
    ASSERT_TRUE(t.waitUntil([&] { return !a.reduceMotion(); }));
    EXPECT_FALSE(a.dark());
    EXPECT_EQ(darkSignals, (std::vector<bool>{true, false}));
    EXPECT_EQ(reduceSignals, (std::vector<bool>{true, false}));
}

} // namespace ravlo::testing
