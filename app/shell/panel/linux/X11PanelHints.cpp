#include "X11PanelHints.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ravlo::shell {
namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atoms asked for together, in one round trip.
template <std::size_t N> std::array<xcb_atom_t, N> atoms(xcb_connection_t *c, const std::array<const char *, N> &names)
{
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(c, 0, quint16(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        result[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return result;
}

enum { kType, kNotification, kState, kAbove, kSticky, kSkipTaskbar, kSkipPager, kDesktop, kAtomCount };

const std::array<xcb_atom_t, kAtomCount> &hintAtoms(xcb_connection_t *c)
{
    static const std::array<xcb_atom_t, kAtomCount> made = atoms<kAtomCount>(
        c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
            "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_DESKTOP"});
    return made;
}

} // namespace

void X11PanelHints::markAsNotification(quint64 window)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0)
        return;
    const auto &a = hintAtoms(c);
    const auto id = xcb_window_t(window);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a[kType], XCB_ATOM_ATOM, 32, 1, &a[kNotification]);
    const std::array<xcb_atom_t, 4> states{a[kAbove], a[kSticky], a[kSkipTaskbar], a[kSkipPager]};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a[kState], XCB_ATOM_ATOM, 32, quint32(states.size()),
                        states.data());
    // Every workspace, also for window managers that keep it as the desktop "all" rather than
    // as the sticky state (openbox).
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a[kDesktop], XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(c);
}

// Client messages to the root window, as EWMH asks for a window already mapped.
void X11PanelHints::askForEveryWorkspace(quint64 window)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0)
        return;
    const auto &a = hintAtoms(c);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto send = [&](xcb_atom_t type, std::array<quint32, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window);
        event.type = type;
        std::copy(data.begin(), data.end(), event.data.data32);
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    };
    const quint32 add = 1, fromApplication = 1;
    send(a[kState], {add, a[kSticky], 0, fromApplication, 0});
    send(a[kDesktop], {0xFFFFFFFF, fromApplication, 0, 0, 0});
    xcb_flush(c);
}

void X11PanelHints::passInputThrough(quint64 window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display || window == 0)
        return;
    int event = 0, error = 0;
    if (!XShapeQueryExtension(display, &event, &error))
        return;
    XShapeCombineRectangles(display, ::Window(window), ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    XFlush(display);
}

void X11PanelHints::flush()
{
    // A request with a reply: once it is answered the server has carried out every request
    // sent before it, whichever connection asks next.
    if (xcb_connection_t *c = connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool X11PanelHints::isComposited()
{
    xcb_connection_t *c = connection();
    if (!c)
        return true;
    // The default screen of the connection: the one Qt opened, named by $DISPLAY.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const auto [selection] = atoms<1>(c, {name.constData()});
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace ravlo::shell
