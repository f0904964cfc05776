#pragma once

#include <QString>

class QScreen;

namespace ravlo::shell {

// The screen a floating panel (the HUD, the learned-word toast) is placed on, and one line
// saying how it was chosen, for the log.
struct ScreenChoice {
    QScreen *screen = nullptr; // none only when the application has no screen at all
    QString how;
};

// The screen under the mouse pointer when the pointer lies on one; otherwise the primary
// screen. It asks the display server only for the pointer's position (one short X request) and
// never the accessibility bus, so it may run on the GUI thread. GUI thread only.
ScreenChoice screenBeingTypedInto();

} // namespace ravlo::shell
