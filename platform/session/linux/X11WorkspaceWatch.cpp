#include "X11WorkspaceWatch.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QSocketNotifier>

#include <cstdlib>

namespace ravlo {

X11WorkspaceWatch::X11WorkspaceWatch(QObject *parent) : QObject(parent)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    static const char kCurrentDesktop[] = "_NET_CURRENT_DESKTOP";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kCurrentDesktop - 1, kCurrentDesktop), nullptr);
    currentDesktopAtom_ = atom ? atom->atom : 0;
    std::free(atom);
    // Only property changes of the root window, on this connection alone.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    connection_ = connection;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11WorkspaceWatch::readEvents);
}

X11WorkspaceWatch::~X11WorkspaceWatch()
{
    delete notifier_;
    if (connection_)
        xcb_disconnect(connection_);
}

void X11WorkspaceWatch::readEvents()
{
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && currentDesktopAtom_ != 0 &&
            reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == currentDesktopAtom_)
            changed = true;
        std::free(event);
    }
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
    if (changed)
        emit currentDesktopChanged();
}

} // namespace ravlo
