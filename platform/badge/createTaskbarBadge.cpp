/*
 * Picks the badge backend, reading RAVLO_BADGE_BACKEND on each call; unset or anything but exactly
 * "fake" gives the D-Bus one.
 */
#include "TaskbarBadge.h"

#include "fake/FakeTaskbarBadge.h"
#include "linux/LauncherEntryBadge.h"

namespace ravlo {

std::unique_ptr<TaskbarBadge> createTaskbarBadge(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_BADGE_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeTaskbarBadge>(parent);
    return std::make_unique<LauncherEntryBadge>(parent);
}

} // namespace ravlo
