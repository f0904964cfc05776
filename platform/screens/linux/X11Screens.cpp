/*
 * Answers screen and pointer questions from Qt, and asks the X server itself whether a window is
 * mapped and nearly opaque. Changes Qt reports about its screens are passed on as
 * screensChanged(). For a window, windowServerDraws() takes the mutex, makes sure of a connection,
 * sends its requests and waits for the replies up to one shared deadline. The mutex covers the
 * connection and the opacity atom that was looked up on it.
 */
#include "X11Screens.h"

#include "frontapp/linux/XcbWait.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>

#include <cstdlib>
#include <cstring>

namespace ravlo {

X11Screens::X11Screens(QObject *parent) : Screens(parent)
{
    // The cast gives null without an application or with a plain QCoreApplication; no screen is
    // watched then, and screens() answers an empty list.
    const auto app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    // A screen added later needs geometry connections of its own; the loop above made them only
    // for those already there.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &Screens::screensChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &Screens::screensChanged);
}

X11Screens::~X11Screens()
{
    if (connection_)
        xcb_disconnect(connection_);
}

void X11Screens::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::screensChanged);
}

DisplayScreen X11Screens::describe(const QScreen *screen)
{
    return {screen->name(), screen->geometry(), screen->availableGeometry(), displayIdOf(screen->name())};
}

QList<DisplayScreen> X11Screens::screens() const
{
    QList<DisplayScreen> result;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(describe(screen));
    return result;
}

QPoint X11Screens::pointer() const
{
    return QCursor::pos();
}

bool X11Screens::ensureConnection()
{
    // An xcb connection in error never recovers, so it is dropped here and a new one is tried
    // below.
    if (connection_ && xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    if (connection_)
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() does not return null on failure: the failed connection is an object too, and
    // has to be disconnected to be freed.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    connection_ = connection;
    static const char kOpacity[] = "_NET_WM_WINDOW_OPACITY";
    // Asked anew for each connection, as a restarted server may number its atoms differently. The
    // length leaves out the terminating zero.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof kOpacity - 1, kOpacity), nullptr);
    opacityAtom_ = atom ? atom->atom : 0;
    std::free(atom);
    return true;
}

bool X11Screens::windowServerDraws(quint64 window, std::chrono::milliseconds timeout)
{
    // Without the upper bound the cast to a 32-bit id would cut the value: 1 << 40 would become 0.
    if (window == 0 || window > 0xFFFFFFFFu)
        return false;
    // Set before the lock is taken, so time spent waiting for another caller counts against this
    // timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Window ids of another Qt platform (offscreen, Wayland) are no X windows.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    QMutexLocker lock(&mutex_);
    if (!ensureConnection())
        return true; // no window system to ask
    const auto id = xcb_window_t(window);
    // Both requests are sent before either reply is awaited, so the two share one round trip.
    const unsigned int attributesAsked = xcb_get_window_attributes(connection_, id).sequence;
    const unsigned int opacityAsked =
        opacityAtom_ ? xcb_get_property(connection_, 0, id, opacityAtom_, XCB_ATOM_CARDINAL, 0, 1).sequence : 0;

    bool late = false;
    auto *attributes = static_cast<xcb_get_window_attributes_reply_t *>(
        xcbwait::replyBy(connection_, attributesAsked, deadline, &late));
    auto *opacity = opacityAsked
                        ? static_cast<xcb_get_property_reply_t *>(xcbwait::replyBy(connection_, opacityAsked, deadline))
                        : nullptr;
    // Stays false when no attributes came although the wait was not late, as for an id the server
    // does not know.
    bool draws = false;
    if (attributes) {
        draws = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (draws && opacity && opacity->type == XCB_ATOM_CARDINAL && opacity->format == 32 &&
            xcb_get_property_value_length(opacity) >= 4) {
            // The value runs from 0 (transparent) to 0xFFFFFFFF (opaque): 0x80000000 gives about
            // 0.5, so not drawn. A viewable window without the property counts as opaque.
            quint32 value = 0;
            std::memcpy(&value, xcb_get_property_value(opacity), sizeof value);
            draws = double(value) / double(0xFFFFFFFFu) > 0.99;
        }
    } else if (late) {
        draws = true; // the server did not answer in time: it cannot tell
    }
    std::free(attributes);
    std::free(opacity);
    return draws;
}

} // namespace ravlo
