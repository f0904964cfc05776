#pragma once

#include <QObject>

class QSocketNotifier;
struct xcb_connection_t;

namespace ravlo {

// A connection of its own to the X display of $DISPLAY, for a backend that follows what
// happens on its default screen's root window without ever waiting for the server: the owner
// sends its requests on connection(), listens to the root window's events with listenToRoot(),
// and reads what has come, events and replies, when readable() says the socket has data, on
// the GUI thread.
//
// Without a display, or when the server refuses the connection, isOpen() is false and nothing
// is ever readable. The xcb calls stay with the owner, in its linux/*.cpp file.
class X11Connection final : public QObject {
    Q_OBJECT
public:
    explicit X11Connection(QObject *parent = nullptr);
    ~X11Connection() override;

    bool isOpen() const { return connection_ != nullptr; }
    // Null when not open; owned by this object until it is destroyed.
    xcb_connection_t *connection() const { return connection_; }
    // The number n of the default screen (":0.n"); 0 when not open.
    int screenNumber() const { return screenNumber_; }
    // The root window of the default screen; 0 when not open.
    quint32 rootWindow() const { return root_; }

    // Asks for the root window's events of `eventMask` (XCB_EVENT_MASK_* bits) on this
    // connection alone, and sends every request queued so far. Nothing when not open.
    void listenToRoot(quint32 eventMask);
    // Whether the connection broke (the display went away); false when not open.
    bool hasError() const;
    // No more readable(): for a connection that broke, or whose owner has given up on it.
    void stopReading();

signals:
    // The socket has data: read the events and replies that have come.
    void readable();

private:
    xcb_connection_t *connection_ = nullptr;
    int screenNumber_ = 0;
    quint32 root_ = 0;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace ravlo
