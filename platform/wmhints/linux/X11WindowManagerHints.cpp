/*
 * Checks for Qt's xcb connection, then passes a skip choice to the window's keeper or sends a
 * workspace move directly. The skip choice outlasts the call, while a move is a single request and
 * leaves nothing stored.
 */
#include "X11WindowManagerHints.h"

#include "Ewmh.h"
#include "SkipTaskbarKeeper.h"

#include <QWindow>

#include <xcb/xproto.h>

namespace ravlo {

void X11WindowManagerHints::setSkipTaskbar(QWindow &window, bool skip)
{
    // Checked before of(), which would otherwise attach a keeper to the window.
    if (!ewmh::qtConnection())
        return;
    SkipTaskbarKeeper::of(window).setSkip(skip);
}

void X11WindowManagerHints::moveToCurrentWorkspace(QWindow &window)
{
    xcb_connection_t *c = ewmh::qtConnection();
    if (!c || !window.isVisible() || !window.handle())
        return;
    const std::vector<quint32> current =
        ewmh::values(c, ewmh::rootWindow(c), ewmh::atom(c, ewmh::Atom::CurrentDesktop), XCB_ATOM_CARDINAL);
    if (current.empty())
        return;
    ewmh::askWindowManager(c, quint32(window.winId()), ewmh::Atom::Desktop,
                           {current.front(), ewmh::kFromApplication, 0, 0, 0});
}

} // namespace ravlo
