// The scripted fake keeps the contract every memory-pressure watch keeps.

#include "MemoryPressureContract.h"

#include "clock/fake/ManualClock.h"
#include "pressure/fake/FakeMemoryPressure.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(FakeMemoryPressure, KeepsTheMemoryPressureContract)
{
    // The fake signals each raise() that comes while it is started. The system it stands for
    // here tells it of an episode at the first look while it watches.
    FakeMemoryPressure watch;
    bool raised = false;
    bool seen = false;
    testing::checkMemoryPressureContract({
        watch,
        [&] { raised = true; },
        [&] { raised = seen = false; },
        [&] {
            if (raised && !seen && watch.isWatching()) {
                seen = true;
                watch.raise();
            }
            if (!watch.isWatching())
                seen = false;
        },
    });
}

TEST(FakeMemoryPressure, IsWhatTheLoaderGivesWhenAskedFor)
{
    ManualClock clock;
    qputenv("RAVLO_PRESSURE_BACKEND", "fake");
    const std::unique_ptr<MemoryPressure> watch = createMemoryPressure(clock);
    EXPECT_NE(dynamic_cast<FakeMemoryPressure *>(watch.get()), nullptr);
    qunsetenv("RAVLO_PRESSURE_BACKEND");
}

} // namespace
} // namespace ravlo
