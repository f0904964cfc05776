#include "X11PanelHints.h"

#include "wmhints/linux/Ewmh.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace ravlo::shell {
namespace {

// The atoms asked for together, in one round trip (for a name only known at run time).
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

} // namespace

void X11PanelHints::markAsNotification(quint64 window)
{
    xcb_connection_t *c = ewmh::qtConnection();
    if (!c || window == 0)
        return;
    using ewmh::Atom;
    const auto id = quint32(window);
    ewmh::setAtoms(c, id, ewmh::atom(c, Atom::WindowType), {ewmh::atom(c, Atom::WindowTypeNotification)});
    ewmh::setAtoms(c, id, ewmh::atom(c, Atom::State),
                   {ewmh::atom(c, Atom::StateAbove), ewmh::atom(c, Atom::StateSticky), ewmh::atom(c, Atom::SkipTaskbar),
                    ewmh::atom(c, Atom::StateSkipPager)});
    // Every workspace, also for window managers that keep it as the desktop "all" rather than
    // as the sticky state (openbox).
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, ewmh::atom(c, Atom::Desktop), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

// Client messages to the root window, as EWMH asks for a window already mapped.
void X11PanelHints::askForEveryWorkspace(quint64 window)
{
    xcb_connection_t *c = ewmh::qtConnection();
    if (!c || window == 0)
        return;
    const quint32 add = 1;
    ewmh::askWindowManager(c, quint32(window), ewmh::Atom::State,
                           {add, ewmh::atom(c, ewmh::Atom::StateSticky), 0, ewmh::kFromApplication, 0});
    ewmh::askWindowManager(c, quint32(window), ewmh::Atom::Desktop, {0xFFFFFFFF, ewmh::kFromApplication, 0, 0, 0});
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
    if (xcb_connection_t *c = ewmh::qtConnection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool X11PanelHints::isComposited()
{
    xcb_connection_t *c = ewmh::qtConnection();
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
