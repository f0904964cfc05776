/*
 * Owns the Xlib display pointer, where null means closed; open() drops any earlier connection
 * first, so reopening does not leak one.
 */
#include "XConnection.h"

#include <X11/Xlib.h>

namespace ravlo {

std::optional<QString> XConnection::open(const QByteArray &name)
{
    close();
    // Xlib falls back to $DISPLAY for a null name.
    const char *requested = name.isEmpty() ? nullptr : name.constData();
    display_ = XOpenDisplay(requested);
    if (display_)
        return std::nullopt;
    // XDisplayName gives the name XOpenDisplay tried: `name`, else $DISPLAY, else "".
    const QString tried = QString::fromLocal8Bit(XDisplayName(requested));
    if (tried.isEmpty())
        return QStringLiteral("no X display: DISPLAY is not set");
    return QStringLiteral("cannot open the X display \"%1\"").arg(tried);
}

void XConnection::close()
{
    if (display_) {
        XCloseDisplay(display_);
        // Cleared so that a second close(), such as the destructor's, does nothing.
        display_ = nullptr;
    }
}

int XConnection::fileDescriptor() const
{
    return display_ ? ConnectionNumber(display_) : -1;
}

} // namespace ravlo
