#include "launcher/fake/FakeLauncher.h"
#include "launcher/linux/DesktopLauncher.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// The fake keeps the launcher's promises: empty and invalid addresses are refused and not
// recorded; the others are recorded in order, answered true, or false once it refuses.
TEST(FakeLauncherTest, RecordsWhatItWasAskedToOpenInOrder)
{
    FakeLauncher launcher;
    const QUrl notices = QUrl::fromLocalFile(QStringLiteral("/opt/ravlo/resources/Licenses.txt"));
    const QUrl site(QStringLiteral("https://example.org/help"));

    EXPECT_FALSE(launcher.open(QUrl()));
    EXPECT_FALSE(launcher.open(QUrl(QStringLiteral("http://[::1"))));
    EXPECT_TRUE(launcher.open(notices));
    EXPECT_TRUE(launcher.open(site));
    launcher.setRefuses(true);
    EXPECT_FALSE(launcher.open(notices));

    EXPECT_EQ(launcher.opened(), (QList<QUrl>{notices, site, notices}));
}

// Only programs the test installed are started, each with its own arguments, in order.
TEST(FakeLauncherTest, RunsOnlyInstalledPrograms)
{
    FakeLauncher launcher;
    const QStringList panel{QStringLiteral("sound")};
    EXPECT_FALSE(launcher.run(QStringLiteral("gnome-control-center"), panel));
    launcher.setInstalled({QStringLiteral("gnome-control-center")});
    EXPECT_FALSE(launcher.run(QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}));
    EXPECT_TRUE(launcher.run(QStringLiteral("gnome-control-center"), panel));

    EXPECT_EQ(launcher.ran(), (QList<FakeLauncher::Run>{{QStringLiteral("gnome-control-center"), panel}}));
}

// A program that is not on PATH is not started, and the answer says so.
TEST(DesktopLauncherTest, RunsNothingThatIsNotInstalled)
{
    DesktopLauncher launcher;
    EXPECT_FALSE(launcher.run(QStringLiteral("ravlo-no-such-settings-program"), {QStringLiteral("sound")}));
}

} // namespace
} // namespace ravlo
