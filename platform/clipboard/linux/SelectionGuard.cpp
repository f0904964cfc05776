/*
 * Filters the application's X11 events so that, while armed_ is set, requests for one selection
 * reach Qt only from the client that owns the focused window. The constructor fetches the
 * connection, the selection's atom and the client bits, and installs the filter; without an X11
 * connection it does no more than look for one. nativeEventFilter() then either lets Qt answer a
 * request or sends a refusal itself and swallows the event.
 */
#include "SelectionGuard.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ravlo {

namespace {

struct FreeReply {
    // xcb allocates replies with malloc(), so they must go to free() and not to delete.
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Answers `request` with "no conversion": a SelectionNotify whose property is None.
void refuse(xcb_connection_t *connection, const xcb_selection_request_event_t &request)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;
    // The server reads a whole event, 32 bytes, whatever the event's structure holds.
    std::array<char, 32> bytes{};
    static_assert(sizeof notify <= bytes.size());
    std::memcpy(bytes.data(), &notify, sizeof notify);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, bytes.data());
    xcb_flush(connection);
}

} // namespace

SelectionGuard::SelectionGuard(bool primary) : connection_(qtConnection())
{
    if (!connection_)
        return;
    selection_ = primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : internAtom(connection_, "CLIPBOARD");
    // The mask covers the ID bits a client chooses itself, so its complement leaves those that
    // tell clients apart. With mask 0x001fffff, windows 0x03a00007 and 0x03a00015 both give
    // 0x03a00000.
    clientBits_ = ~xcb_get_setup(connection_)->resource_id_mask;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool SelectionGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!armed_ || eventType != QByteArrayLiteral("xcb_generic_event_t"))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by SendEvent: 0x9e and 0x1e both count as a SelectionRequest
    // (30).
    if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST)
        return false;
    const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
    if (request->selection != selection_ || belongsToFocusedClient(request->requestor))
        return false;
    refuse(connection_, *request);
    // True ends the event here; otherwise Qt would answer the request as well, with the text.
    return true;
}

bool SelectionGuard::belongsToFocusedClient(quint32 requestor) const
{
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // When the query fails or the focus names no particular window, no client can match and the
    // request is refused.
    if (!reply || reply->focus == XCB_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    return (reply->focus & clientBits_) == (requestor & clientBits_);
}

} // namespace ravlo
