/*
 * Chooses the session watch at run time: only the exact value "fake" gives the scripted one,
 * anything else logind's.
 */
#include "SessionWatch.h"

#include "fake/FakeSessionWatch.h"
#include "linux/LogindSessionWatch.h"

namespace ravlo {

std::unique_ptr<SessionWatch> createSessionWatch()
{
    if (qEnvironmentVariable("RAVLO_SESSION_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeSessionWatch>();
    return std::make_unique<LogindSessionWatch>();
}

} // namespace ravlo
