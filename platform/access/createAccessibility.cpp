#include "Accessibility.h"

#include "fake/FakeAccessibility.h"
#include "linux/AtspiAccessibility.h"

namespace ravlo {

std::unique_ptr<Accessibility> createAccessibility(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_ACCESS_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeAccessibility>(parent);
    return std::make_unique<AtspiAccessibility>(parent);
}

} // namespace ravlo
