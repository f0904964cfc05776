/*
 * Chooses the tray backend at run time: exactly "fake" selects the scripted one, which is not
 * given the clock; an unset or different value selects the Linux one.
 */
#include "TrayPresence.h"

#include "fake/FakeTrayPresence.h"
#include "linux/LinuxTrayPresence.h"

namespace ravlo {

std::unique_ptr<TrayPresence> createTrayPresence(Clock &clock, QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_TRAY_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeTrayPresence>(FakeTrayPresence::Start::WithHost, parent);
    return std::make_unique<LinuxTrayPresence>(clock, parent);
}

} // namespace ravlo
