#pragma once

// What every process-activity backend must do, run against the recording fake and against
// logind's lock (on a stand-in of logind). A backend comes with a view of the locks the system
// holds for this process.

#include "activity/ProcessActivity.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ravlo::testing {

struct ProcessActivityUnderTest {
    ProcessActivity &activity;
    // The reasons of the idle-sleep locks the system holds for this process now, sorted.
    std::function<QStringList()> heldReasons;
    // How many locks the system has been asked for so far.
    std::function<int()> locksAsked;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

inline void checkProcessActivityContract(ProcessActivityUnderTest t)
{
    const auto holds = [&](const QStringList &reasons) {
        return t.waitUntil([&] { return t.heldReasons() == reasons; });
    };
    const auto describe = [&] { return t.heldReasons().join(QStringLiteral(", ")).toStdString(); };

    // A token holds the lock, under its reason, until it ends.
    std::unique_ptr<ActivityToken> dictating = t.activity.begin(QStringLiteral("Dictating"));
    ASSERT_NE(dictating, nullptr);
    EXPECT_TRUE(holds({QStringLiteral("Dictating")})) << describe();

    // Tokens are independent: ending one keeps the other's lock.
    std::unique_ptr<ActivityToken> transcribing = t.activity.begin(QStringLiteral("Transcribing"));
    ASSERT_NE(transcribing, nullptr);
    EXPECT_TRUE(holds({QStringLiteral("Dictating"), QStringLiteral("Transcribing")})) << describe();
    dictating.reset();
    EXPECT_TRUE(holds({QStringLiteral("Transcribing")})) << describe();
    transcribing.reset();
    EXPECT_TRUE(holds({})) << describe();

    // A token ended at once, before the system has answered, leaves nothing held once it has.
    const int asked = t.locksAsked();
    std::unique_ptr<ActivityToken> brief = t.activity.begin(QStringLiteral("Dictating"));
    ASSERT_NE(brief, nullptr);
    brief.reset();
    EXPECT_TRUE(t.waitUntil([&] { return t.locksAsked() == asked + 1 && t.heldReasons().isEmpty(); }))
        << t.locksAsked() - asked << " asked; held: " << describe();

    // The next dictation holds the lock again.
    std::unique_ptr<ActivityToken> again = t.activity.begin(QStringLiteral("Dictating"));
    EXPECT_TRUE(holds({QStringLiteral("Dictating")})) << describe();
    again.reset();
    EXPECT_TRUE(holds({})) << describe();
    EXPECT_EQ(t.locksAsked(), asked + 2);
}

} // namespace ravlo::testing
