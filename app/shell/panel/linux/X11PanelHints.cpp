#include "X11PanelHints.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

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

enum { kType, kNotification, kState, kAbove, kSticky, kSkipTaskbar, kSkipPager, kAtomCount };

const std::array<xcb_atom_t, kAtomCount> &hintAtoms(xcb_connection_t *c)
{
    static const std::array<xcb_atom_t, kAtomCount> made = atoms<kAtomCount>(
        c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
            "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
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
    xcb_flush(c);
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
