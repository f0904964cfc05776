/*
 * Stores the two scripted answers; a new value is in place before changed() goes out, so slots
 * read it.
 */
#include "FakeSessionWatch.h"

namespace ravlo {

void FakeSessionWatch::setScreensAwake(bool awake)
{
    if (awake == screensAwake_)
        return;
    screensAwake_ = awake;
    emit changed();
}

void FakeSessionWatch::setSessionActive(bool active)
{
    if (active == sessionActive_)
        return;
    sessionActive_ = active;
    emit changed();
}

} // namespace ravlo
