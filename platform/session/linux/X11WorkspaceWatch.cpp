/*
 * Listens for property changes of the root window and turns those of the current desktop into a
 * signal. The constructor looks up the atom before it starts listening; from then on the
 * connection's readable() drives readEvents().
 */
#include "X11WorkspaceWatch.h"

#include <x11/linux/X11Connection.h>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>

namespace ravlo {

X11WorkspaceWatch::X11WorkspaceWatch(QObject *parent) : QObject(parent), display_(std::make_unique<X11Connection>())
{
    if (!display_->isOpen())
        return;
    xcb_connection_t *connection = display_->connection();
    static const char kCurrentDesktop[] = "_NET_CURRENT_DESKTOP";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kCurrentDesktop - 1, kCurrentDesktop), nullptr);
    currentDesktopAtom_ = atom ? atom->atom : 0;
    std::free(atom);
    // Only property changes of the root window, on this connection alone.
    display_->listenToRoot(XCB_EVENT_MASK_PROPERTY_CHANGE);
    connect(display_.get(), &X11Connection::readable, this, &X11WorkspaceWatch::readEvents);
}

X11WorkspaceWatch::~X11WorkspaceWatch() = default;

bool X11WorkspaceWatch::isWatching() const
{
    return display_->isOpen();
}

void X11WorkspaceWatch::readEvents()
{
    // The queue is emptied before anything is emitted, so several switches read together give one
    // signal.
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(display_->connection())) {
        // The mask removes the bit that marks events sent by another client, so the type compares
        // equal either way.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && currentDesktopAtom_ != 0 &&
            reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == currentDesktopAtom_)
            changed = true;
        std::free(event);
    }
    // A broken connection brings no more events; a switch read before the break is still reported
    // below.
    if (display_->hasError())
        display_->stopReading();
    if (changed)
        emit currentDesktopChanged();
}

} // namespace ravlo
