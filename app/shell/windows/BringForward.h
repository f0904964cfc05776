#pragma once

class QWidget;

namespace ravlo {
class WindowManagerHints;
}

namespace ravlo::shell {

// Shows the top-level `window` in front, for the user who asked for it: restored when minimised,
// shown, moved to the workspace the user is on (through the hints installed with
// installWindowManagerHints(); without any, it stays where it is), raised and activated. The move
// comes before the activation, so the window manager never sends the user to the workspace the
// window was left on. GUI thread.
void bringForward(QWidget &window);

// The window-manager hints bringForward() uses from now on; null removes them. The caller keeps
// them alive until it removes them.
void installWindowManagerHints(WindowManagerHints *hints);

} // namespace ravlo::shell
