#pragma once

// The X display as another client sees it: the windows of a process wherever they are in the
// window tree (a window manager's frame, an XEmbed tray, or none: override-redirect popups and
// panels), the windows the window manager manages and the states it keeps for them, the system
// tray's selection, and the picture of the whole screen. Windows that go away while they are
// read are no fault. The X11 headers stay in the .cpp file.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

struct _XDisplay;

namespace ravlo::testing {

class DesktopWindows {
public:
    // A window of a process that the server shows (mapped, inside mapped ancestors).
    struct Shown {
        unsigned long id = 0;
        QString title;       // _NET_WM_NAME, else WM_NAME
        QRect onRoot;        // where it is on the screen
        bool inTray = false; // inside a window of trayer's (the tray took it in)
    };

    // A server busy with many clients can refuse a connection for a moment: tries again for a
    // few seconds.
    DesktopWindows();
    ~DesktopWindows();
    DesktopWindows(const DesktopWindows &) = delete;
    DesktopWindows &operator=(const DesktopWindows &) = delete;

    bool isOpen() const { return display_ != nullptr; }

    // Whether a system tray owns the selection _NET_SYSTEM_TRAY_S<screen> of the default screen.
    bool trayOwned();
    // Every window of process `pid` (by _NET_WM_PID) that the server shows, in stacking order
    // from the bottom.
    std::vector<Shown> shownWindowsOf(long pid);
    // The first of them titled `title` (outside the tray), none when none is shown.
    std::optional<Shown> shownWindow(long pid, const QString &title);
    // The first of them inside the tray.
    std::optional<Shown> trayIcon(long pid);
    // The window of process `pid` titled `title` among the windows the window manager manages
    // (_NET_CLIENT_LIST) that the server shows; none when there is none.
    std::optional<Shown> managedWindow(long pid, const QString &title);
    // The window's states (the atoms of its _NET_WM_STATE) as the window manager holds them: it
    // is asked, as a pager would, to flip _NET_WM_STATE_ABOVE, and once it has, it has handled
    // every message the window's program sent before, and the property is what it wrote from
    // its own record. None when it has not flipped it within `timeout`.
    std::optional<std::vector<QByteArray>> windowManagersStates(unsigned long window,
                                                                std::chrono::milliseconds timeout);
    // The deepest window the server shows at `global`, the one a click there goes to (0 when
    // there is none but the root).
    unsigned long windowAt(QPoint global);
    // The whole screen as the server shows it now; none (and `why` set) when it cannot be read.
    std::optional<QImage> grabScreen(QString *why);

private:
    void collect(unsigned long window, long pid, bool inTray, std::vector<Shown> &shown);
    std::vector<QByteArray> states(unsigned long window);

    _XDisplay *display_ = nullptr;
};

} // namespace ravlo::testing
