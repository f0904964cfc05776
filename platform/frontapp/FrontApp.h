#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {

// The application in front: the owner of the desktop's active window.
//
// `identifier` stands in for an application identifier: the file name of the process's
// executable (for example "gnome-terminal-server", "code", "chrome"), which names the program
// the same way on every desktop and whichever window of it is active. When the executable
// cannot be read (no process id on the window, another user's process), it is the instance
// name of the window's WM_CLASS. `folder` is the executable's folder (the application's
// install folder), empty when unknown.
struct FrontApplication {
    qint64 pid = 0;     // 0 when the window names no process
    QString identifier; // see above; never empty
    QString name;       // the window's WM_CLASS class, the application's name on X11
    QString folder;     // absolute path of the executable's folder, or empty
    quint64 window = 0; // the active window's X11 id; 0 when unknown

    friend bool operator==(const FrontApplication &, const FrontApplication &) = default;
};

// The desktop's active window and where it is: its outer frame, the window manager's
// decorations included, in global coordinates (origin at the top left of the desktop, y growing
// downward).
struct ActiveWindowFrame {
    quint64 window = 0; // the window's X11 id
    qint64 pid = 0;     // its process; 0 when the window names none
    QRect frame;

    friend bool operator==(const ActiveWindowFrame &, const ActiveWindowFrame &) = default;
};

// current(), activeWindowFrame(), windowTitleOf() and activateWindowOf() are safe from any
// thread; watchActivations() and the signal belong to the thread that made the object (the GUI
// thread).
class FrontApp : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // None when no window is active, or there is no display.
    virtual std::optional<FrontApplication> current() = 0;

    // How long activeWindowFrame() waits unless told otherwise.
    static constexpr std::chrono::milliseconds kFrameTimeout{150};

    // The active window (_NET_ACTIVE_WINDOW) and its frame: its geometry on the root window
    // grown by its _NET_FRAME_EXTENTS (none set: no decorations). Waits at most `timeout` for
    // all of it. None when no window is active, there is no display, the window is gone, or
    // an answer did not come in time.
    virtual std::optional<ActiveWindowFrame> activeWindowFrame(std::chrono::milliseconds timeout = kFrameTimeout) = 0;

    // The title (_NET_WM_NAME, UTF-8) of the window of process `pid`: of the topmost of the
    // process's top-level windows that the window manager lists (_NET_CLIENT_LIST_STACKING, or
    // _NET_CLIENT_LIST in mapping order when the window manager keeps no stacking list), by
    // their _NET_WM_PID. None when the process has no listed window, that window's title is empty or missing,
    // or there is no display.
    virtual std::optional<QString> windowTitleOf(qint64 pid) = 0;

    // Asks the window manager to bring that same window of process `pid` to the front, as a
    // task bar does (a _NET_ACTIVE_WINDOW request to the root window), without waiting for it.
    // False when the process has no listed window or there is no display.
    virtual bool activateWindowOf(qint64 pid) = 0;

    // Starts reporting activeWindowChanged(); done at once when it reports already. False when
    // it cannot (no display): nothing is then reported.
    virtual bool watchActivations() = 0;

signals:
    // The desktop's active window changed: another window (of this or another application)
    // came to the front, or none is active any more.
    void activeWindowChanged();
};

// The front-application backend of this process: X11, or the scripted fake when
// RAVLO_FRONTAPP_BACKEND=fake.
std::unique_ptr<FrontApp> createFrontApp(QObject *parent = nullptr);

} // namespace ravlo
