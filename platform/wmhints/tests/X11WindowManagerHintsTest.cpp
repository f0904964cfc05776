// The window-manager hints on the X display of scripts/test, under openbox: a titled window of
// the test's, and what the window manager answers, read from a connection of the test's own. The
// skip state counts as the window manager's once it has rewritten _NET_WM_STATE from its own
// record (windowManagersStates()); a write of the property by the client alone would not last.

#include "wmhints/linux/X11WindowManagerHints.h"
#include "wmhints/WindowManagerHints.h"

#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include "testing/XUser.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace ravlo {
namespace {

constexpr long kFromPager = 2; // source indication of the test's requests: a pager's, as a user's

bool contains(const std::vector<QByteArray> &atoms, const char *name)
{
    return std::find(atoms.begin(), atoms.end(), QByteArray(name)) != atoms.end();
}

class X11WindowManagerHintsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        testing::xcbApplication<QApplication>();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        user_ = std::make_unique<testing::XUser>();
        ASSERT_TRUE(user_->isOpen());
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        root_ = DefaultRootWindow(display_);
        ASSERT_GE(cardinal(root_, "_NET_NUMBER_OF_DESKTOPS"), 3) << "openbox has four workspaces by default";

        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(QStringLiteral("RAVLO window-manager hints"));
        window_->resize(320, 200);
        window_->winId();
        hints_ = std::make_unique<X11WindowManagerHints>();
    }

    void TearDown() override
    {
        window_.reset();
        if (display_) {
            // Back to the first workspace, where the other tests on this display expect to be.
            askWindowManager(root_, "_NET_CURRENT_DESKTOP", {0, CurrentTime});
            EXPECT_TRUE(wait([&] { return cardinal(root_, "_NET_CURRENT_DESKTOP") == 0; }));
            XCloseDisplay(display_);
        }
    }

    static bool wait(const std::function<bool()> &done) { return waitUntil(done, std::chrono::seconds(30)); }

    QWindow &window() { return *window_->windowHandle(); }
    unsigned long xWindow() { return window_->winId(); }

    // The window's _NET_WM_STATE as it is now, whoever wrote it last.
    std::vector<QByteArray> states() { return user_->atoms(xWindow(), "_NET_WM_STATE"); }

    // The window's states as the window manager holds them: every request the test's Qt
    // connection has made is carried out (a round trip on it), the window manager is then asked
    // to flip _NET_WM_STATE_ABOVE, and once it has (so it has read every message before), the
    // property is what it wrote from its own record.
    std::vector<QByteArray> windowManagersStates()
    {
        QCoreApplication::processEvents();
        xcb_connection_t *qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        const bool above = !contains(states(), "_NET_WM_STATE_ABOVE");
        askWindowManager(xWindow(), "_NET_WM_STATE", {above ? 1 : 0, long(atom("_NET_WM_STATE_ABOVE")), 0, kFromPager});
        EXPECT_TRUE(wait([&] { return contains(states(), "_NET_WM_STATE_ABOVE") == above; }))
            << "the window manager answers";
        return states();
    }

    // Whether the window manager has the window: it is in the normal state (WM_STATE) inside a
    // frame of the window manager's, `other than` a frame it had before.
    bool managed(Window otherThan = 0)
    {
        const Window frame = frameOf(xWindow());
        return wmState(xWindow()) == NormalState && frame != root_ && frame != otherThan;
    }
    bool withdrawn() { return wmState(xWindow()) != NormalState && frameOf(xWindow()) == root_; }

    Window frameOf(Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        return parent;
    }

    long cardinal(Window window, const char *name)
    {
        const std::vector<unsigned long> values = user_->cardinals(window, name);
        return values.empty() ? -1 : long(values.front());
    }

    Atom atom(const char *name) { return XInternAtom(display_, name, 0); }

    // An EWMH client message about `window` to the window manager, as a pager sends it.
    void askWindowManager(Window window, const char *type, const std::array<long, 5> &data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        std::copy(data.begin(), data.end(), event.xclient.data.l);
        XSendEvent(display_, root_, 0, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display_, 0);
    }

    std::unique_ptr<testing::XUser> user_;
    Display *display_ = nullptr;
    Window root_ = 0;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<WindowManagerHints> hints_;

private:
    long wmState(Window window)
    {
        const Atom wmStateAtom = atom("WM_STATE");
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        long state = -1;
        if (XGetWindowProperty(display_, window, wmStateAtom, 0, 2, 0, wmStateAtom, &type, &format, &count, &after,
                               &data) == Success &&
            data && count >= 1 && format == 32)
            state = reinterpret_cast<const long *>(data)[0];
        if (data)
            XFree(data);
        return state;
    }
};

TEST_F(X11WindowManagerHintsTest, ASkipSetBeforeTheFirstShowHoldsFromTheMapAndFollowsTheSetting)
{
    hints_->setSkipTaskbar(window(), true);
    window_->show();
    ASSERT_TRUE(wait([&] { return managed(); }));
    EXPECT_TRUE(contains(states(), "_NET_WM_STATE_SKIP_TASKBAR")) << "no taskbar entry from the first map on";
    EXPECT_TRUE(contains(windowManagersStates(), "_NET_WM_STATE_SKIP_TASKBAR"));

    hints_->setSkipTaskbar(window(), false);
    EXPECT_TRUE(wait([&] { return !contains(states(), "_NET_WM_STATE_SKIP_TASKBAR"); }));
    EXPECT_FALSE(contains(windowManagersStates(), "_NET_WM_STATE_SKIP_TASKBAR")) << "turned off while shown";

    hints_->setSkipTaskbar(window(), true);
    EXPECT_TRUE(wait([&] { return contains(states(), "_NET_WM_STATE_SKIP_TASKBAR"); }));
    EXPECT_TRUE(contains(windowManagersStates(), "_NET_WM_STATE_SKIP_TASKBAR")) << "turned on while shown";
}

// The window manager forgets the states of a window it unmaps. Shown again once it has let the
// window go, the window carries the state from its new map on. Shown again at once, the window
// manager may read the hide only after the new state was written, and clear it (seen here two
// times in five, without the message after the map); the window has the state again as soon as
// the window manager has it back.
TEST_F(X11WindowManagerHintsTest, TheSkipIsKeptAcrossHideAndShow)
{
    hints_->setSkipTaskbar(window(), true);
    window_->show();
    ASSERT_TRUE(wait([&] { return managed(); }));
    ASSERT_TRUE(contains(windowManagersStates(), "_NET_WM_STATE_SKIP_TASKBAR"));

    const auto showAgain = [&](bool waitForWithdrawal) {
        const Window frame = frameOf(xWindow());
        window_->hide();
        if (waitForWithdrawal) {
            ASSERT_TRUE(wait([&] { return withdrawn(); }));
        }
        window_->show();
        ASSERT_TRUE(wait([&] { return managed(frame); }));
        if (waitForWithdrawal) {
            EXPECT_TRUE(contains(states(), "_NET_WM_STATE_SKIP_TASKBAR")) << "from the map on";
        }
        EXPECT_TRUE(contains(windowManagersStates(), "_NET_WM_STATE_SKIP_TASKBAR"));
    };
    {
        SCOPED_TRACE("shown again once the window manager let it go");
        showAgain(true);
    }
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(QStringLiteral("shown again at once, round %1").arg(round).toStdString());
        showAgain(false);
        if (HasFailure())
            return;
    }
}

TEST_F(X11WindowManagerHintsTest, AWindowOnAnotherWorkspaceMovesToTheCurrentOne)
{
    window_->show();
    ASSERT_TRUE(wait([&] { return managed(); }));
    askWindowManager(xWindow(), "_NET_WM_DESKTOP", {1, kFromPager});
    ASSERT_TRUE(wait([&] { return cardinal(xWindow(), "_NET_WM_DESKTOP") == 1; })) << "on the second workspace";
    askWindowManager(root_, "_NET_CURRENT_DESKTOP", {2, CurrentTime});
    ASSERT_TRUE(wait([&] { return cardinal(root_, "_NET_CURRENT_DESKTOP") == 2; })) << "the user is on the third";

    hints_->moveToCurrentWorkspace(window());
    EXPECT_TRUE(wait([&] { return cardinal(xWindow(), "_NET_WM_DESKTOP") == 2; }));
    windowManagersStates(); // every request before has been read
    EXPECT_EQ(cardinal(xWindow(), "_NET_WM_DESKTOP"), 2);
    EXPECT_EQ(cardinal(root_, "_NET_CURRENT_DESKTOP"), 2) << "the user stays where they are";
}

} // namespace
} // namespace ravlo
