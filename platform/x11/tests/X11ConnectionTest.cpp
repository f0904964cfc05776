// The connection on the X display of scripts/test: it finds the default screen's root window,
// and once it listens to the root's property changes, a change there makes it readable with
// the event waiting; without a display it is closed and never readable.

#include "x11/linux/X11Connection.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>

#include <xcb/xcb.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ravlo {
namespace {

TEST(X11ConnectionTest, ARootPropertyChangeMakesItReadableWithTheEvent)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    testApplication();
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    X11Connection connection;
    ASSERT_TRUE(connection.isOpen());
    EXPECT_EQ(connection.screenNumber(), DefaultScreen(display));
    EXPECT_EQ(connection.rootWindow(), quint32(DefaultRootWindow(display)));
    int readable = 0;
    QObject::connect(&connection, &X11Connection::readable, [&] { ++readable; });
    connection.listenToRoot(XCB_EVENT_MASK_PROPERTY_CHANGE);

    const Atom property = XInternAtom(display, "RAVLO_TEST_CONNECTION_PROPERTY", 0);
    const unsigned long value = 1;
    XChangeProperty(display, DefaultRootWindow(display), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&value), 1);
    XSync(display, 0);
    ASSERT_TRUE(waitUntil([&] { return readable >= 1; }));
    bool seen = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection.connection())) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
            seen = seen || reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == property;
        std::free(event);
    }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(connection.hasError());
    XCloseDisplay(display);
}

TEST(X11ConnectionTest, WithoutADisplayItIsClosed)
{
    testApplication();
    const QByteArray kept = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11Connection connection;
    qputenv("DISPLAY", kept);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connection.connection(), nullptr);
    EXPECT_EQ(connection.rootWindow(), 0u);
    EXPECT_FALSE(connection.hasError());
    connection.listenToRoot(XCB_EVENT_MASK_PROPERTY_CHANGE); // nothing to ask
    connection.stopReading();
}

} // namespace
} // namespace ravlo
