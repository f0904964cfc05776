/*
 * Chooses the backend by an environment variable, the portal unless it says "fake", and puts the
 * overrides over either.
 */
#include "Appearance.h"

#include "AppearanceOverrides.h"
#include "fake/FakeAppearance.h"
#include "linux/PortalAppearance.h"

namespace ravlo {

std::unique_ptr<Appearance> createAppearance()
{
    if (qEnvironmentVariable("RAVLO_APPEARANCE_BACKEND") == QLatin1String("fake"))
        return withAppearanceOverrides(std::make_unique<FakeAppearance>());
    return withAppearanceOverrides(std::make_unique<PortalAppearance>());
}

} // namespace ravlo
