#pragma once

#include <QtGlobal>

namespace ravlo::shell {

// The X11 side of FloatingPanel, on Qt's own connection to the display. Without an X11
// application (offscreen, tests) both do nothing: markAsNotification() leaves the window
// alone and isComposited() answers true. GUI thread only.
class X11PanelHints {
public:
    X11PanelHints() = delete;

    // Sets _NET_WM_WINDOW_TYPE to _NET_WM_WINDOW_TYPE_NOTIFICATION and adds _NET_WM_STATE_ABOVE,
    // _STICKY, _SKIP_TASKBAR and _SKIP_PAGER to _NET_WM_STATE of the unmapped `window` (Qt
    // merges its own states into what it finds there when it maps the window).
    static void markAsNotification(quint64 window);
    // Whether _NET_WM_CM_S<screen> of the default screen has an owner.
    static bool isComposited();
};

} // namespace ravlo::shell
