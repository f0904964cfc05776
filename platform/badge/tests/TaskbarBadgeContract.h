#pragma once

// What every taskbar badge must do, run against the recording fake and against the session
// bus: each badge given reaches the taskbar as an attention mark, in order, a removal as none,
// and the same badge again is sent again.

#include "badge/TaskbarBadge.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ravlo::testing {

struct TaskbarBadgeUnderTest {
    TaskbarBadge &badge;
    // The attention marks the taskbar has seen so far, oldest first (true: urgent).
    std::function<std::vector<bool>()> marks;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

inline void checkTaskbarBadgeContract(const TaskbarBadgeUnderTest &t)
{
    t.badge.setBadge(QStringLiteral("!"));
    t.badge.setBadge(QString());
    t.badge.setBadge(QStringLiteral("!"));
    t.badge.setBadge(QStringLiteral("!"));
    t.badge.setBadge(QString());
    const std::vector<bool> expected{true, false, true, true, false};
    EXPECT_TRUE(t.waitUntil([&] { return t.marks().size() >= expected.size(); }));
    EXPECT_EQ(t.marks(), expected);
}

} // namespace ravlo::testing
