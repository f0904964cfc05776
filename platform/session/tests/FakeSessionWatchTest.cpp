// The scripted fake keeps the contract every session watch keeps.

#include "SessionWatchContract.h"

#include "session/fake/FakeSessionWatch.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(FakeSessionWatch, KeepsTheSessionWatchContract)
{
    FakeSessionWatch watch;
    // Each change calls a setter that emits before it returns, so waiting needs no event loop and
    // looks at the condition once.
    testing::checkSessionWatchContract({
        watch,
        [&](bool awake) { watch.setScreensAwake(awake); },
        [&](bool active) { watch.setSessionActive(active); },
        [&] {
            watch.setScreensAwake(false);
            watch.setSessionActive(false);
        },
        [](const std::function<bool()> &done) { return done(); },
    });
}

TEST(FakeSessionWatch, IsWhatTheLoaderGivesWhenAskedFor)
{
    // Set before the call, as the variable is read whenever a watch is made, and removed at the
    // end so that later tests in this process do not get the fake.
    qputenv("RAVLO_SESSION_BACKEND", "fake");
    const std::unique_ptr<SessionWatch> watch = createSessionWatch();
    EXPECT_NE(dynamic_cast<FakeSessionWatch *>(watch.get()), nullptr);
    qunsetenv("RAVLO_SESSION_BACKEND");
}

} // namespace
} // namespace ravlo
