/*
 * Asks the launcher for one desktop's settings program and, only if that is refused, for the
 * other's, each with its own name for the same panel.
 */
#include "DesktopSettings.h"

#include "Launcher.h"

#include <QString>
#include <QStringList>

namespace ravlo::DesktopSettings {

bool open(Launcher &launcher, Panel panel)
{
    const bool sound = panel == Panel::sound;
    if (launcher.run(QStringLiteral("gnome-control-center"),
                     {sound ? QStringLiteral("sound") : QStringLiteral("universal-access")}))
        return true;
    return launcher.run(QStringLiteral("systemsettings"),
                        {sound ? QStringLiteral("kcm_pulseaudio") : QStringLiteral("kcm_access")});
}

} // namespace ravlo::DesktopSettings
