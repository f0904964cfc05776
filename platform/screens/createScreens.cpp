/*
 * Picks the screens backend from the environment at each call: X11 unless the variable is exactly
 * "fake", case included.
 */
#include "Screens.h"

#include "fake/FakeScreens.h"
#include "linux/X11Screens.h"

namespace ravlo {

std::unique_ptr<Screens> createScreens(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_SCREENS_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeScreens>(parent);
    return std::make_unique<X11Screens>(parent);
}

} // namespace ravlo
