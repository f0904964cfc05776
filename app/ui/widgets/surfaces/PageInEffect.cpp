/*
 * The sign of the distance holds the direction: forward stores 6, back −6, and forward() reads it
 * from there.
 */
#include "PageInEffect.h"

namespace ravlo::ui {

PageInEffect::PageInEffect(bool forward, QObject *parent) : PageInEffect(1.0, forward, parent)
{}

PageInEffect::PageInEffect(double progress, bool forward, QObject *parent)
    : BlurFadeEffect(progress, forward ? kTravel : -kTravel, 0.0, parent)
{}

void PageInEffect::setForward(bool forward)
{
    setDistance(forward ? kTravel : -kTravel);
}

} // namespace ravlo::ui
