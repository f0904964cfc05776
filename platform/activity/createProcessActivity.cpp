/*
 * Chooses the activity backend at run time: exactly "fake" selects the recording one, an unset
 * variable or another value logind.
 */
#include "ProcessActivity.h"

#include "fake/FakeProcessActivity.h"
#include "linux/LogindActivity.h"

namespace ravlo {

std::unique_ptr<ProcessActivity> createProcessActivity(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_ACTIVITY_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeProcessActivity>(parent);
    return std::make_unique<LogindActivity>(parent);
}

} // namespace ravlo
