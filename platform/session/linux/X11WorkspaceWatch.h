#pragma once

#include <QObject>

class QSocketNotifier;
struct xcb_connection_t;

namespace ravlo {

// Follows the root window's _NET_CURRENT_DESKTOP on a connection of its own to the X display,
// read on the GUI thread as the window manager changes the property. Without a display (or once
// the display went away) it reports nothing.
class X11WorkspaceWatch final : public QObject {
    Q_OBJECT
public:
    explicit X11WorkspaceWatch(QObject *parent = nullptr);
    ~X11WorkspaceWatch() override;

    // Whether the watch is connected to a display.
    bool isWatching() const { return connection_ != nullptr; }

signals:
    void currentDesktopChanged();

private:
    void readEvents();

    xcb_connection_t *connection_ = nullptr;
    quint32 currentDesktopAtom_ = 0;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace ravlo
