#pragma once

#include <memory>

class QWindow;

namespace ravlo {

// EWMH hints of the application's own top-level windows: whether a window has a taskbar entry,
// and on which workspace it is. A QWidget's window is its windowHandle(), which is there once the
// widget's native window is made (QWidget::winId()). Off X11 (the offscreen platform of the tests
// and the screenshot tool) both calls do nothing. GUI thread only.
class WindowManagerHints {
public:
    virtual ~WindowManagerHints() = default;

    // Whether `window` is left out of the taskbar: _NET_WM_STATE_SKIP_TASKBAR. Works before the
    // window is first shown (kept when Qt maps it) and while it is shown (the window manager is
    // asked with a _NET_WM_STATE client message, as EWMH says). The choice stays with this QWindow
    // object across every hide and show, until it is changed or the QWindow is deleted.
    virtual void setSkipTaskbar(QWindow &window, bool skip) = 0;

    // Moves a shown `window` to the workspace the user is on (a _NET_WM_DESKTOP client message
    // with the root's _NET_CURRENT_DESKTOP); nothing when the desktop has no workspaces or the
    // window is hidden (the window manager maps a window on the current workspace). Call it
    // before activating the window: the window manager hears both in the order they were made,
    // so it never switches to the workspace the window was on.
    virtual void moveToCurrentWorkspace(QWindow &window) = 0;
};

// The hints of this process: on the X display through Qt's own connection, or the recording
// fake when RAVLO_WMHINTS_BACKEND=fake.
std::unique_ptr<WindowManagerHints> createWindowManagerHints();

} // namespace ravlo
