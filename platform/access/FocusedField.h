#pragma once

#include "AccessibleElement.h"

#include <QtGlobal>

namespace ravlo {

// The element that had the keyboard focus when a dictation's context was read (the opaque
// handle AppContext carries for the correction watch).
struct FocusedField {
    AccessibleElement element;
    qint64 pid = 0; // the process of the element's application; 0 when unknown
};

} // namespace ravlo
