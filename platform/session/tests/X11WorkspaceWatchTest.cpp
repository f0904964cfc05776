// The workspace watch on the X display of scripts/test: a change of the root window's
// _NET_CURRENT_DESKTOP is reported once; another root property is not.

#include "session/linux/X11WorkspaceWatch.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ravlo {
namespace {

void setRootCardinal(Display *display, const char *name, unsigned long value)
{
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, name, 0), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&value), 1);
    XSync(display, 0);
}

TEST(X11WorkspaceWatchTest, ReportsAChangeOfTheCurrentDesktop)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    testApplication();
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    X11WorkspaceWatch watch;
    ASSERT_TRUE(watch.isWatching());
    int changes = 0;
    QObject::connect(&watch, &X11WorkspaceWatch::currentDesktopChanged, [&] { ++changes; });

    setRootCardinal(display, "RAVLO_TEST_OTHER_PROPERTY", 1);
    setRootCardinal(display, "_NET_CURRENT_DESKTOP", 0);
    ASSERT_TRUE(waitUntil([&] { return changes >= 1; }));
    setRootCardinal(display, "RAVLO_TEST_OTHER_PROPERTY", 2);
    setRootCardinal(display, "_NET_CURRENT_DESKTOP", 0);
    ASSERT_TRUE(waitUntil([&] { return changes >= 2; }));
    EXPECT_EQ(changes, 2) << "only the current desktop counts";
    XCloseDisplay(display);
}

} // namespace
} // namespace ravlo
