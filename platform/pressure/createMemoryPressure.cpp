/*
 * Picks the memory-pressure backend from an environment variable, read anew at each call; anything
 * but exactly "fake" gives the kernel watch.
 */
#include "MemoryPressure.h"

#include "fake/FakeMemoryPressure.h"
#include "linux/PsiMemoryPressure.h"

namespace ravlo {

std::unique_ptr<MemoryPressure> createMemoryPressure(Clock &clock, QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_PRESSURE_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeMemoryPressure>(parent);
    return std::make_unique<PsiMemoryPressure>(clock, PsiMemoryPressure::Options{}, parent);
}

} // namespace ravlo
