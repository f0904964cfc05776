/*
 * Stores each value before signalling it, so a slot that reads the getter sees the new value.
 */
#include "AppearanceState.h"

namespace ravlo {

void AppearanceState::setDark(bool dark)
{
    if (dark == dark_)
        return;
    dark_ = dark;
    emit darkChanged(dark);
}

void AppearanceState::setReduceMotion(bool reduce)
{
    if (reduce == reduceMotion_)
        return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged(reduce);
}

} // namespace ravlo
