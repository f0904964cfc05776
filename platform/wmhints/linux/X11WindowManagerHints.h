#pragma once

#include "../WindowManagerHints.h"

namespace ravlo {

// The hints on the X display, through Qt's own xcb connection: its requests reach the window
// manager in order with Qt's map and activation requests for the same window, which is what
// both hints rely on. Without Qt's xcb platform it does nothing.
//
// The skip state is written to _NET_WM_STATE before each map (SkipTaskbarKeeper, kept on the
// window) and, once a window is shown, asked of the window manager with client messages.
class X11WindowManagerHints final : public WindowManagerHints {
public:
    void setSkipTaskbar(QWindow &window, bool skip) override;
    void moveToCurrentWorkspace(QWindow &window) override;
};

} // namespace ravlo
