#pragma once

#include <QMetaType>

namespace ravlo {

// The two grants dictation needs, as last read by PermissionsGate (the state object exposes it
// as AppState::Permissions). A value record compared field by field.
struct Permissions {
    bool microphone = false;         // the microphone may be used
    bool accessibility = false;      // the accessibility bus is enabled and answers us
    bool accessibilityStale = false; // trusted, but accessibility calls are refused: renew the grant

    friend bool operator==(const Permissions &, const Permissions &) = default;
};

} // namespace ravlo

Q_DECLARE_METATYPE(ravlo::Permissions)
