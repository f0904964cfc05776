/*
 * Chooses the backend from the environment on each call; a value other than exactly "fake", unset
 * included, gives the X11 hints.
 */
#include "WindowManagerHints.h"

#include "fake/FakeWindowManagerHints.h"
#include "linux/X11WindowManagerHints.h"

#include <QString>

namespace ravlo {

std::unique_ptr<WindowManagerHints> createWindowManagerHints()
{
    if (qEnvironmentVariable("RAVLO_WMHINTS_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeWindowManagerHints>();
    return std::make_unique<X11WindowManagerHints>();
}

} // namespace ravlo
