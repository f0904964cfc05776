#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct _XDisplay; // Xlib's Display, kept opaque so that no X11 header (and macro) leaks

namespace ravlo {

// One Xlib connection to an X display, closed with the object. A connection is used by one
// thread at a time.
class XConnection {
public:
    XConnection() = default;
    ~XConnection() { close(); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    // Opens the display `name` (empty: the one $DISPLAY names). None on success, else why not:
    // "no X display: DISPLAY is not set" or "cannot open the X display \"<name>\"".
    std::optional<QString> open(const QByteArray &name);
    void close();

    _XDisplay *display() const { return display_; }
    bool isOpen() const { return display_ != nullptr; }

    // The connection's socket, for poll() or a QSocketNotifier.
    int fileDescriptor() const;

private:
    _XDisplay *display_ = nullptr;
};

} // namespace ravlo
