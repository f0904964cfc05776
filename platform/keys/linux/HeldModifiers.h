#pragma once

#include <QtGlobal>

namespace ravlo {

// The modifier keys held on the desktop, as the watch has seen them go down and up, and the
// canonical event flags they make (KeyCodeMap::flagsForHeldBits). GUI thread.
class HeldModifiers {
public:
    // Notes the modifier key `canonical` going down or up; other keys change nothing.
    void note(quint16 canonical, bool down);
    void clear() { heldBits_ = 0; }

    // The event flags while these keys are held.
    quint64 flags() const;

private:
    quint64 heldBits_ = 0; // KeyCodeMap::heldKeyBits of every held key
};

} // namespace ravlo
