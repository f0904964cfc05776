#include "XEmbedTrayWatch.h"

#include <x11/linux/X11Connection.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xproto.h>

#include <QByteArray>

#include <cstdlib>
#include <utility>

namespace ravlo {

namespace {

// Takes the reply to request `asked` when it has come, without waiting: false while it is
// on its way. On success `asked` becomes 0 and `*reply` is the reply (null when the request
// failed), to free with std::free.
bool takeReply(xcb_connection_t *connection, unsigned int &asked, void **reply)
{
    xcb_generic_error_t *error = nullptr;
    *reply = nullptr;
    if (!asked || !xcb_poll_for_reply(connection, asked, reply, &error))
        return false;
    std::free(error);
    asked = 0;
    return true;
}

enum class Seen { Other, TrayAnnounced, WindowDestroyed };

// What an event says to the watch: a MANAGER client message for the tray selection (a tray
// took it), the destruction of the window `watched`, or nothing of interest (the root window's
// own changes, and errors of requests for windows already gone).
Seen whatIs(const xcb_generic_event_t *event, quint32 managerAtom, quint32 selectionAtom, quint32 watched)
{
    switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        return managerAtom && message->type == managerAtom && message->format == 32 &&
                       message->data.data32[1] == selectionAtom
                   ? Seen::TrayAnnounced
                   : Seen::Other;
    }
    case XCB_DESTROY_NOTIFY:
        return watched && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == watched
                   ? Seen::WindowDestroyed
                   : Seen::Other;
    default:
        return Seen::Other;
    }
}

quint32 atomOf(void *reply)
{
    const quint32 atom = reply ? static_cast<xcb_intern_atom_reply_t *>(reply)->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

XEmbedTrayWatch::XEmbedTrayWatch(QObject *parent) : QObject(parent), display_(std::make_unique<X11Connection>())
{
    if (display_->isOpen())
        askForAtoms();
    else
        set(true, 0);
}

XEmbedTrayWatch::~XEmbedTrayWatch() = default;

void XEmbedTrayWatch::askForAtoms()
{
    xcb_connection_t *connection = display_->connection();
    static const char kManager[] = "MANAGER";
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(display_->screenNumber());
    managerAsked_ = xcb_intern_atom(connection, 0, sizeof kManager - 1, kManager).sequence;
    selectionAsked_ = xcb_intern_atom(connection, 0, quint16(selection.size()), selection.constData()).sequence;
    // A tray that takes the selection says so to the root window's StructureNotify listeners.
    display_->listenToRoot(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    connect(display_.get(), &X11Connection::readable, this, &XEmbedTrayWatch::readEvents);
}

// Sending a request may read what the server sent meanwhile into xcb's queues, where the
// socket notifier no longer sees it: the loop runs until a round has nothing left to take.
void XEmbedTrayWatch::readEvents()
{
    for (bool progressed = true; progressed;) {
        // Replies first: a MANAGER message is only recognised once the atoms are known.
        progressed = readReplies();
        while (xcb_generic_event_t *event = xcb_poll_for_event(display_->connection())) {
            const Seen seen = whatIs(event, managerAtom_, selectionAtom_, watched_);
            std::free(event);
            if (seen == Seen::WindowDestroyed)
                watched_ = 0;
            if (seen != Seen::Other)
                askForOwner();
            progressed = true;
        }
        if (display_->hasError()) {
            lost();
            return;
        }
    }
}

bool XEmbedTrayWatch::readReplies()
{
    bool progressed = false;
    xcb_connection_t *connection = display_->connection();
    void *reply = nullptr;
    const bool atomsAsked = managerAsked_ || selectionAsked_;
    if (takeReply(connection, managerAsked_, &reply)) {
        managerAtom_ = atomOf(reply);
        progressed = true;
    }
    if (takeReply(connection, selectionAsked_, &reply)) {
        selectionAtom_ = atomOf(reply);
        progressed = true;
    }
    if (atomsAsked && !managerAsked_ && !selectionAsked_) {
        if (!managerAtom_ || !selectionAtom_) {
            lost();
            return false;
        }
        askForOwner();
    }
    if (takeReply(connection, ownerAsked_, &reply)) {
        const quint32 owner = reply ? static_cast<xcb_get_selection_owner_reply_t *>(reply)->owner : 0;
        std::free(reply);
        ownerAnswered(owner);
        progressed = true;
    }
    return progressed;
}

void XEmbedTrayWatch::askForOwner()
{
    if (!selectionAtom_ || display_->hasError())
        return; // asked once the atoms are known; nothing to ask on a broken connection
    if (ownerAsked_) {
        askAgain_ = true; // the answer on its way may predate the change
        return;
    }
    xcb_connection_t *connection = display_->connection();
    ownerAsked_ = xcb_get_selection_owner(connection, selectionAtom_).sequence;
    xcb_flush(connection);
}

void XEmbedTrayWatch::ownerAnswered(quint32 owner)
{
    if (owner != 0 && owner != watched_) {
        // Its destruction ends this tray. It may have ended before the watch was in place:
        // the next answer tells.
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(display_->connection(), owner, XCB_CW_EVENT_MASK, &mask);
        watched_ = owner;
        askAgain_ = true;
    } else if (owner == 0) {
        watched_ = 0;
    }
    set(true, owner);
    if (std::exchange(askAgain_, false))
        askForOwner();
}

void XEmbedTrayWatch::lost()
{
    display_->stopReading();
    managerAsked_ = selectionAsked_ = ownerAsked_ = 0;
    watched_ = 0;
    set(true, 0);
}

void XEmbedTrayWatch::set(bool answered, quint32 owner)
{
    const bool change = answered != answered_ || (owner != 0) != (owner_ != 0);
    answered_ = answered;
    owner_ = owner;
    if (change)
        emit changed();
}

} // namespace ravlo
