#pragma once

#include "core/keys/Trigger.h"

#include <QtGlobal>

#include <chrono>

namespace ravlo::journeys {

// Where the journey's synthetic keys go: one key event at a time, as a user's keyboard would
// send it, and the pauses between them. press() and postKeyEvent() say which events and
// pauses make a press; a poster only carries them out. Key codes are canonical (the stored
// trigger's codes, KeyEvent.h in the keys layer).
//
// Called on the GUI thread; every call returns when its event is posted or its pause is over.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // The modifier key going down or up.
    virtual void postModifier(Modifier modifier, bool down) = 0;
    // The key `code` (not a modifier key) going down or up.
    virtual void postKey(quint16 code, bool down) = 0;
    // Blocks the calling thread for `duration`: the time a keyboard leaves between events.
    virtual void block(std::chrono::milliseconds duration) = 0;
};

} // namespace ravlo::journeys
