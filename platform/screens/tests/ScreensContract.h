#pragma once

// What every screens backend must do, run against the scripted fake and against X11. A
// backend comes with ways to show, hide and fade a window of its own and to move the pointer.

#include "screens/Screens.h"

#include <gtest/gtest.h>

#include <functional>

namespace ravlo::testing {

struct ScreensUnderTest {
    Screens &screens;
    // Shows a new window and answers its native id (0 when it could not be shown).
    std::function<quint64()> showWindow;
    std::function<void(quint64)> hideWindow;
    // Sets the window's opacity (0 to 1) as the window system knows it.
    std::function<void(quint64, double)> setOpacity;
    // Destroys the window: its id names no window any more.
    std::function<void(quint64)> destroyWindow;
    // Puts the pointer at `where` (global coordinates).
    std::function<void(QPoint)> movePointer;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

inline void checkScreensContract(ScreensUnderTest t)
{
    Screens &screens = t.screens;
    const QList<DisplayScreen> all = screens.screens();
    ASSERT_FALSE(all.isEmpty());
    for (const DisplayScreen &screen : all) {
        SCOPED_TRACE(screen.name.toStdString());
        EXPECT_EQ(screen.id, Screens::displayIdOf(screen.name)) << "the id is the hash of the output name";
        EXPECT_FALSE(screen.geometry.isEmpty());
        EXPECT_TRUE(screen.geometry.contains(screen.available)) << "the available area lies within the screen";
    }

    // The pointer, read back where it was put, on the first screen.
    const QPoint inside = all.first().geometry.center() + QPoint(7, 3);
    t.movePointer(inside);
    EXPECT_TRUE(t.waitUntil([&] { return screens.pointer() == inside; }));

    EXPECT_FALSE(screens.windowServerDraws(0)) << "no window";

    const quint64 window = t.showWindow();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(t.waitUntil([&] { return screens.windowServerDraws(window); })) << "a mapped, opaque window";

    t.setOpacity(window, 0.5);
    EXPECT_TRUE(t.waitUntil([&] { return !screens.windowServerDraws(window); })) << "half transparent";
    t.setOpacity(window, 1.0);
    EXPECT_TRUE(t.waitUntil([&] { return screens.windowServerDraws(window); })) << "opaque again";

    t.hideWindow(window);
    EXPECT_TRUE(t.waitUntil([&] { return !screens.windowServerDraws(window); })) << "unmapped";

    t.destroyWindow(window);
    EXPECT_TRUE(t.waitUntil([&] { return !screens.windowServerDraws(window); })) << "a window that is gone";
}

} // namespace ravlo::testing
