// The taskbar badge on the session bus (scripts/test starts one), heard by a listener as the
// taskbars hear it: the contract every backend keeps, the signal's exact form, and a session
// without a bus.

#include "LauncherEntryListener.h"
#include "TaskbarBadgeContract.h"

#include "appearance/tests/WarningLines.h"
#include "badge/linux/LauncherEntryBadge.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"


#include <gtest/gtest.h>

#include <memory>

namespace ravlo {
namespace {

using testing::LauncherEntryListener;

class LauncherEntryBadgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        // Each badge here sends on the session bus connection of this process.
        listener_ = std::make_unique<LauncherEntryListener>(QDBusConnection::sessionBus().baseService());
        ASSERT_TRUE(listener_->start());
    }

    std::unique_ptr<LauncherEntryListener> listener_;
};

TEST_F(LauncherEntryBadgeTest, KeepsTheTaskbarBadgeContract)
{
    LauncherEntryBadge badge;
    testing::checkTaskbarBadgeContract({
        badge,
        [&] {
            std::vector<bool> marks;
            for (const LauncherEntryListener::Update &update : listener_->updates())
                marks.push_back(update.properties.value(QStringLiteral("urgent")).toBool());
            return marks;
        },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

// Each update names the desktop entry and carries "urgent" as a boolean and nothing else.
TEST_F(LauncherEntryBadgeTest, SendsUpdateForTheDesktopEntry)
{
    LauncherEntryBadge badge;
    badge.setBadge(QStringLiteral("!"));
    badge.setBadge(QString());
    ASSERT_TRUE(waitUntil([&] { return listener_->updates().size() >= 2; }));
    for (const bool urgent : {true, false}) {
        const LauncherEntryListener::Update &update = listener_->updates().at(urgent ? 0 : 1);
        EXPECT_EQ(update.application, QStringLiteral("application://ravlo.desktop"));
        EXPECT_EQ(update.properties.keys(), QStringList{QStringLiteral("urgent")});
        const QVariant value = update.properties.value(QStringLiteral("urgent"));
        EXPECT_EQ(value.metaType(), QMetaType::fromType<bool>());
        EXPECT_EQ(value.toBool(), urgent);
    }
}

TEST_F(LauncherEntryBadgeTest, WithoutABusNothingIsSentAndTheLogSaysSoOnce)
{
    const QDBusConnection noBus(QStringLiteral("ravlo-no-bus"));
    const testing::WarningLines warnings;
    LauncherEntryBadge badge(noBus, nullptr);
    badge.setBadge(QStringLiteral("!"));
    badge.setBadge(QString());
    ASSERT_EQ(warnings.seen().size(), 1u);
    EXPECT_TRUE(
        warnings.seen()[0].startsWith(QStringLiteral("app: no session bus; the taskbar badge cannot be shown:")));
    // What the badge on the real bus sends afterwards is the first the listener hears.
    LauncherEntryBadge sent;
    sent.setBadge(QString());
    ASSERT_TRUE(waitUntil([&] { return !listener_->updates().empty(); }));
    EXPECT_FALSE(listener_->updates().front().properties.value(QStringLiteral("urgent")).toBool());
}

} // namespace
} // namespace ravlo
