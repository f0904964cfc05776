/*
 * Ties a private xcb connection to the Qt event loop through a notifier on its socket. The
 * constructor sets the members only once both connection and screen are found, so a null pointer
 * tells the other methods it is closed.
 */
#include "X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QSocketNotifier>

namespace ravlo {

X11Connection::X11Connection(QObject *parent) : QObject(parent)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns non-null even on failure, and that object must still be released.
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For ":0.1" one step reaches screen 1; rem is 0 if the list ends first.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    screenNumber_ = screenNumber;
    root_ = screens.data->root;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Connection::readable);
}

X11Connection::~X11Connection()
{
    // Goes first, because xcb_disconnect closes the descriptor the notifier watches.
    delete notifier_;
    if (connection_)
        xcb_disconnect(connection_);
}

void X11Connection::listenToRoot(quint32 eventMask)
{
    if (!connection_)
        return;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &eventMask);
    // xcb buffers requests; unflushed, this one could wait unsent while no events arrive.
    xcb_flush(connection_);
}

bool X11Connection::hasError() const
{
    return connection_ && xcb_connection_has_error(connection_);
}

void X11Connection::stopReading()
{
    if (notifier_)
        notifier_->setEnabled(false);
}

} // namespace ravlo
