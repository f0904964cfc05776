#include "launcher/DesktopSettings.h"
#include "launcher/fake/FakeLauncher.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// GNOME Settings is tried first, then KDE's System Settings, each at the panel asked for; with
// neither installed nothing is started and the caller hears so.
TEST(DesktopSettingsTest, OpensTheFirstInstalledSettingsApplicationAtItsPanel)
{
    using Panel = DesktopSettings::Panel;
    using Run = FakeLauncher::Run;
    const QString gnome = QStringLiteral("gnome-control-center");
    const QString kde = QStringLiteral("systemsettings");
    struct Case {
        QStringList installed;
        Panel panel;
        std::optional<Run> started;
    };
    const Case cases[] = {
        {{gnome, kde}, Panel::accessibility, Run{gnome, {QStringLiteral("universal-access")}}},
        {{gnome}, Panel::sound, Run{gnome, {QStringLiteral("sound")}}},
        {{kde}, Panel::accessibility, Run{kde, {QStringLiteral("kcm_access")}}},
        {{kde}, Panel::sound, Run{kde, {QStringLiteral("kcm_pulseaudio")}}},
        {{}, Panel::sound, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.installed.join(QLatin1Char(' ')).toStdString());
        FakeLauncher launcher;
        launcher.setInstalled(c.installed);
        EXPECT_EQ(DesktopSettings::open(launcher, c.panel), c.started.has_value());
        EXPECT_EQ(launcher.ran(), c.started ? QList<Run>{*c.started} : QList<Run>{});
    }
}

} // namespace
} // namespace ravlo
