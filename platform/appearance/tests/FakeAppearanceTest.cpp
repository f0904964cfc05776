// The scripted fake keeps the contract every appearance backend keeps, and the loader picks it
// when the environment asks for it.

#include "AppearanceContract.h"

#include "appearance/AppearanceOverrides.h"
#include "appearance/fake/FakeAppearance.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(FakeAppearance, KeepsTheAppearanceContract)
{
    FakeAppearance appearance;
    testing::checkAppearanceContract({
        appearance,
        [&](bool dark) { appearance.setDark(dark); },
        [&](bool reduce) { appearance.setReduceMotion(reduce); },
        [&] {
            // Ends dark with reduced motion, the same state in which the portal test's fourth
            // callback leaves its settings.
            appearance.setDark(true);
            appearance.setReduceMotion(true);
        },
        [](const std::function<bool()> &done) { return done(); },
    });
}

TEST(FakeAppearance, IsWhatTheLoaderGivesWhenAskedFor)
{
    qputenv("RAVLO_APPEARANCE_BACKEND", "fake");
    // An inherited override would wrap the fake, as the second half shows, and the cast to
    // FakeAppearance would then give null.
    qunsetenv("RAVLO_APPEARANCE");
    qunsetenv("RAVLO_REDUCE_MOTION");
    const std::unique_ptr<Appearance> plain = createAppearance();
    EXPECT_NE(dynamic_cast<FakeAppearance *>(plain.get()), nullptr);

    qputenv("RAVLO_APPEARANCE", "dark");
    const std::unique_ptr<Appearance> fixed = createAppearance();
    EXPECT_NE(dynamic_cast<AppearanceOverrides *>(fixed.get()), nullptr);
    EXPECT_TRUE(fixed->dark());
    // The environment belongs to the whole process, so what is set here would reach later tests
    // that create an appearance.
    qunsetenv("RAVLO_APPEARANCE");
    qunsetenv("RAVLO_APPEARANCE_BACKEND");
}

} // namespace
} // namespace ravlo
