#include "launcher/fake/FakeLauncher.h"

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

} // namespace
} // namespace ravlo
