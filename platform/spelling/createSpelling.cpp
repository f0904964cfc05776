/*
 * Chooses the spelling backend by an exact, case-sensitive match; any other value, or none, gives
 * the Hunspell one.
 */
#include "Spelling.h"

#include "fake/FakeSpelling.h"
#include "linux/HunspellSpelling.h"

namespace ravlo {

std::unique_ptr<Spelling> createSpelling(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_SPELLING_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeSpelling>(QStringList(), parent);
    return std::make_unique<HunspellSpelling>(parent);
}

} // namespace ravlo
