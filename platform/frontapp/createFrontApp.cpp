/*
 * Picks the backend at run time: the scripted fake for the exact value `fake`, X11 for anything
 * else.
 */
#include "FrontApp.h"

#include "fake/FakeFrontApp.h"
#include "linux/X11FrontApp.h"

namespace ravlo {

std::unique_ptr<FrontApp> createFrontApp(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_FRONTAPP_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeFrontApp>(parent);
    return std::make_unique<X11FrontApp>(parent);
}

} // namespace ravlo
