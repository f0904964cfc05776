#pragma once

#include "AccessibleElement.h"

namespace ravlo {

// The element that had the keyboard focus when a dictation's context was read (the opaque
// handle AppContext carries for the correction watch).
struct FocusedField {
    AccessibleElement element;
};

} // namespace ravlo
