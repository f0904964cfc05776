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
    // merges its own states into what it finds there when it maps the window), and sets
    // _NET_WM_DESKTOP to 0xFFFFFFFF (all workspaces), which some window managers read instead
    // of the sticky state.
    static void markAsNotification(quint64 window);
    // Asks the window manager, for the mapped `window`, to show it on every workspace
    // (_NET_WM_STATE add _STICKY, and _NET_WM_DESKTOP 0xFFFFFFFF): Qt sets the workspace of a
    // window it maps, over what was there.
    static void askForEveryWorkspace(quint64 window);
    // Empties the input shape of the mapped `window` once more, so that a reparenting window
    // manager, which learns of input shapes only from the shape events of a window it manages,
    // gives its frame the same shape and lets clicks through to the window below (Qt sets the
    // shape of a window transparent for input when it makes the window, before it is managed).
    static void passInputThrough(quint64 window);
    // Sends the requests waiting on Qt's connection to the X server and waits until it has
    // carried them out (one short round trip to the X server).
    static void flush();
    // Whether _NET_WM_CM_S<screen> of the default screen has an owner.
    static bool isComposited();
};

} // namespace ravlo::shell
