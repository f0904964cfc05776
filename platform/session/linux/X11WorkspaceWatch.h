#pragma once

#include <QObject>

#include <memory>

namespace ravlo {

class X11Connection;

// Follows the root window's _NET_CURRENT_DESKTOP on a connection of its own to the X display,
// read on the GUI thread as the window manager changes the property. Without a display (or once
// the display went away) it reports nothing.
class X11WorkspaceWatch final : public QObject {
    Q_OBJECT
public:
    explicit X11WorkspaceWatch(QObject *parent = nullptr);
    ~X11WorkspaceWatch() override;

    // Whether the watch is connected to a display.
    bool isWatching() const;

signals:
    void currentDesktopChanged();

private:
    void readEvents();

    std::unique_ptr<X11Connection> display_;
    quint32 currentDesktopAtom_ = 0;
};

} // namespace ravlo
