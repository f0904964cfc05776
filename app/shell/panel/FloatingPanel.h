#pragma once

#include <QWidget>

namespace ravlo::shell {

// A window that floats over the other applications and never takes the keyboard: frameless,
// without a drop shadow, above the other windows, a tool window that is shown without
// activating it and accepts no focus (Qt::WindowDoesNotAcceptFocus, Qt::WA_ShowWithoutActivating,
// itself without focus), transparent where its content draws nothing. The learned-word toast
// and the dictation HUD are such windows; `extra` adds flags of their own.
//
// GUI thread only; top-level, so its owner deletes it.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit FloatingPanel(Qt::WindowFlags extra = {});
    ~FloatingPanel() override;

protected:
    // On X11, before the window is mapped: a notification window (_NET_WM_WINDOW_TYPE_NOTIFICATION)
    // that stays above the others on every workspace and is neither in the taskbar nor in the
    // pager (_NET_WM_STATE_ABOVE, _STICKY, _SKIP_TASKBAR, _SKIP_PAGER). The window manager drops
    // the state of a window it unmaps, so this is done before every show. Nothing elsewhere.
    void markAsNotification();
    // After the window was mapped: asks the window manager once more to keep it on every
    // workspace (the workspace of a window Qt maps is set anew).
    void stayOnEveryWorkspace();
    // Once the window manager shows a window that is transparent for input: makes its frame
    // let clicks through as well (X11PanelHints::passInputThrough).
    void passInputThrough();
    // Sends Qt's pending requests to the X server now and waits until it has carried them out
    // (Qt flushes them only when its event loop runs), so that another connection asking about
    // the window sees its latest state.
    void flushWindowSystem();
    // Whether a compositing manager draws the desktop (the _NET_WM_CM_S<n> selection has an
    // owner), so that translucent pixels blend with what lies below. Without one they are
    // drawn on black, and a panel masks itself to its shapes. True off X11.
    bool isComposited() const;
};

} // namespace ravlo::shell
