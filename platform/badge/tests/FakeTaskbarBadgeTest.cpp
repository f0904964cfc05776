// The recording taskbar badge: the contract every backend keeps, what it records, and its choice
// by the loader.

#include "TaskbarBadgeContract.h"

#include "badge/fake/FakeTaskbarBadge.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(FakeTaskbarBadgeTest, KeepsTheTaskbarBadgeContractAndRecords)
{
    FakeTaskbarBadge badge;
    EXPECT_EQ(badge.badge(), QString());
    testing::checkTaskbarBadgeContract({
        badge,
        [&] {
            std::vector<bool> marks;
            for (const QString &given : badge.badges())
                marks.push_back(!given.isEmpty());
            return marks;
        },
        [](const std::function<bool()> &done) { return done(); },
    });
    EXPECT_EQ(badge.badges(), (QStringList{"!", "", "!", "!", ""}));
    EXPECT_EQ(badge.badge(), QString());
}

TEST(FakeTaskbarBadgeTest, TheLoaderGivesTheFakeWhenAsked)
{
    qputenv("RAVLO_BADGE_BACKEND", "fake");
    const std::unique_ptr<TaskbarBadge> badge = createTaskbarBadge();
    qunsetenv("RAVLO_BADGE_BACKEND");
    EXPECT_NE(dynamic_cast<FakeTaskbarBadge *>(badge.get()), nullptr);
}

} // namespace
} // namespace ravlo
