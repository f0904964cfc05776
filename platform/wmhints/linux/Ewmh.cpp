/*
 * Reads and writes window properties and sends client messages over the xcb connection the caller
 * passes in. Callers get it from qtConnection() and check it for null first, since the other
 * functions use it unchecked. Property writes and messages are flushed at once, while property
 * reads and the first atom look-up wait for the server's reply.
 */
#include "Ewmh.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ravlo::ewmh {

xcb_connection_t *qtConnection()
{
    // The result is also null before the application object exists, so one null check covers both
    // cases.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

quint32 atom(xcb_connection_t *c, Atom which)
{
    // In the order of the enum Atom, whose value is the index here: Atom::Desktop is 2 and gives
    // _NET_WM_DESKTOP. A name added to one must go at the same place in the other.
    static constexpr std::array<const char *, 9> kNames{
        "_NET_WM_STATE",        "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_DESKTOP",
        "_NET_CURRENT_DESKTOP", "_NET_WM_WINDOW_TYPE",        "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_STATE_ABOVE",  "_NET_WM_STATE_STICKY",       "_NET_WM_STATE_SKIP_PAGER"};
    // Atoms belong to the X server, so one look-up (all names in one round trip) serves every
    // connection of the process.
    static const std::array<quint32, kNames.size()> atoms = [c] {
        // The requests are all sent before the first reply is awaited; asking and waiting name by
        // name would cost nine round trips.
        std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
        for (std::size_t i = 0; i < kNames.size(); ++i)
            cookies[i] = xcb_intern_atom(c, 0, quint16(std::strlen(kNames[i])), kNames[i]);
        std::array<quint32, kNames.size()> made{};
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
            // A failed look-up stays XCB_ATOM_NONE for the rest of the process, as the array is
            // filled only once.
            made[i] = reply ? reply->atom : quint32(XCB_ATOM_NONE);
            std::free(reply);
        }
        return made;
    }();
    return atoms[std::size_t(which)];
}

quint32 rootWindow(xcb_connection_t *c)
{
    // Qt opens the display with Xlib, which knows the default screen named by $DISPLAY.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (Display *display = x11 ? x11->display() : nullptr)
        return quint32(DefaultRootWindow(display));
    // Without a display from Xlib, the first screen in the connection's setup data is used.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

std::vector<quint32> values(xcb_connection_t *c, quint32 window, quint32 property, quint32 type)
{
    std::vector<quint32> result;
    // The limit of 1024 counts 32-bit units, so at most 4096 bytes are read.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    if (reply && reply->type == type && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes give three values.
        result.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return result;
}

void setAtoms(xcb_connection_t *c, quint32 window, quint32 property, const std::vector<quint32> &atoms)
{
    if (atoms.empty())
        xcb_delete_property(c, window, property);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32, quint32(atoms.size()),
                            atoms.data());
    xcb_flush(c);
}

void askWindowManager(xcb_connection_t *c, quint32 window, Atom type, const std::array<quint32, 5> &data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, type);
    std::copy(data.begin(), data.end(), event.data.data32);
    // With these masks the event goes to clients that selected either one on the root window,
    // which the window manager does to manage windows.
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

} // namespace ravlo::ewmh
