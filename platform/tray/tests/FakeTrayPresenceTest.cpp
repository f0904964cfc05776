#include "TrayPresenceContract.h"

#include "clock/fake/ManualClock.h"
#include "testing/TestApplication.h"
#include "tray/fake/FakeTrayPresence.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace ravlo {
namespace {

TEST(FakeTrayPresenceTest, KeepsTheTrayPresenceContract)
{
    testApplication();
    FakeTrayPresence presence(FakeTrayPresence::Start::WithoutHost);
    testing::checkTrayPresenceContract({
        presence,
        [&] { presence.setHostAvailable(true); },
        [&] { presence.setHostAvailable(false); },
        [](const std::function<bool()> &done) { return done(); },
    });
}

// A presence that is still looking settles with its first answer, and a consumer that waits for
// settledChanged() reads the answer it brought: any change of the host comes first.
TEST(FakeTrayPresenceTest, SettlesWithTheFirstAnswerAfterItsChange)
{
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available ? "a host" : "no host");
        FakeTrayPresence presence(FakeTrayPresence::Start::Looking);
        EXPECT_FALSE(presence.settled());
        EXPECT_FALSE(presence.hostAvailable());
        std::vector<QString> seen;
        QObject::connect(&presence, &TrayPresence::hostAvailableChanged,
                         [&](bool now) { seen.push_back(now ? QStringLiteral("host") : QStringLiteral("no host")); });
        QObject::connect(&presence, &TrayPresence::settledChanged, [&] {
            seen.push_back(presence.hostAvailable() ? QStringLiteral("settled with a host")
                                                    : QStringLiteral("settled without"));
        });
        presence.setHostAvailable(available);
        presence.setHostAvailable(available);
        const std::vector<QString> expected =
            available ? std::vector<QString>{"host", "settled with a host"} : std::vector<QString>{"settled without"};
        EXPECT_EQ(seen, expected);
    }
}

// An application run on the fake backends sees the desktop most users have.
TEST(CreateTrayPresenceTest, TheFakeBackendIsSettledWithAHost)
{
    testApplication();
    qputenv("RAVLO_TRAY_BACKEND", "fake");
    ManualClock clock;
    const std::unique_ptr<TrayPresence> presence = createTrayPresence(clock);
    qunsetenv("RAVLO_TRAY_BACKEND");
    ASSERT_NE(dynamic_cast<FakeTrayPresence *>(presence.get()), nullptr);
    EXPECT_TRUE(presence->settled());
    EXPECT_TRUE(presence->hostAvailable());
}

} // namespace
} // namespace ravlo
