/*
 * Chooses the launcher by an environment variable, read at each call; unless it is exactly "fake",
 * the desktop launcher is made.
 */
#include "Launcher.h"

#include "fake/FakeLauncher.h"
#include "linux/DesktopLauncher.h"

namespace ravlo {

std::unique_ptr<Launcher> createLauncher(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_LAUNCHER_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeLauncher>(parent);
    return std::make_unique<DesktopLauncher>(parent);
}

} // namespace ravlo
