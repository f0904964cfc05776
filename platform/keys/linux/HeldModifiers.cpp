/*
 * Keeps separate bits for left and right keys, so releasing left Shift while right Shift is down
 * still leaves shift in flags().
 */
#include "HeldModifiers.h"

#include "KeyCodeMap.h"

namespace ravlo {

void HeldModifiers::note(quint16 canonical, bool down)
{
    const quint64 bits = KeyCodeMap::heldKeyBits(canonical);
    if (down)
        heldBits_ |= bits;
    else
        heldBits_ &= ~bits;
}

quint64 HeldModifiers::flags() const
{
    return KeyCodeMap::flagsForHeldBits(heldBits_);
}

} // namespace ravlo
