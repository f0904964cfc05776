#pragma once

#include "../FrontApp.h"

#include <QByteArray>
#include <QMutex>

class QSocketNotifier;
struct xcb_connection_t;

namespace ravlo {

// The front application from X11: the window named by the root window's _NET_ACTIVE_WINDOW,
// its _NET_WM_PID and WM_CLASS, and the process's /proc/<pid>/exe; a process's windows from
// the window manager's client list. Uses its own XCB
// connection (XCB reports errors per request, so no process-wide error handler is touched),
// opened on first use and again after the display went away. Activations are watched on a
// connection of their own, read on the GUI thread as the root window's _NET_ACTIVE_WINDOW
// changes (until the display goes away).
class X11FrontApp final : public FrontApp {
    Q_OBJECT
public:
    explicit X11FrontApp(QObject *parent = nullptr);
    ~X11FrontApp() override;

    std::optional<FrontApplication> current() override;
    std::optional<ActiveWindowFrame> activeWindowFrame(std::chrono::milliseconds timeout = kFrameTimeout) override;
    std::optional<QString> windowTitleOf(qint64 pid) override;
    bool activateWindowOf(qint64 pid) override;
    bool watchActivations() override;

    // The executable's path of process `pid` (empty when unreadable).
    static QString executableOf(qint64 pid);

private:
    // A new connection to the display and its default screen's root window; null without one.
    static xcb_connection_t *openConnection(quint32 *root);
    bool ensureConnection();
    quint32 atom(const char *name);
    // The property's value (at most `units` 32-bit units of it), or empty when the window
    // lacks it.
    QByteArray property(quint32 window, quint32 name, quint32 type, quint32 units = 1024);
    // The topmost listed top-level window of process `pid`, or 0 (the lock held).
    quint32 topWindowOf(qint64 pid);

    void readEvents();

    QMutex mutex_;
    xcb_connection_t *connection_ = nullptr;
    quint32 root_ = 0;
    quint32 activeWindowAtom_ = 0;
    quint32 pidAtom_ = 0;
    quint32 frameExtentsAtom_ = 0;
    quint32 clientListAtom_ = 0;
    quint32 clientListStackingAtom_ = 0;
    quint32 nameAtom_ = 0;
    quint32 utf8Atom_ = 0;

    // The activation watch (GUI thread only).
    xcb_connection_t *events_ = nullptr;
    quint32 eventsActiveAtom_ = 0;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace ravlo
