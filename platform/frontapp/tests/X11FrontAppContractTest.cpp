// The X11 front-application backend keeps the contract against a real X server with a window
// manager (Xvfb and openbox under scripts/test). The test shows plain X windows of its own,
// each with the owner and WM_CLASS the contract asks for, and asks the window manager to
// activate them as a task bar would.

#include "FrontAppContract.h"

#include "frontapp/linux/X11FrontApp.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace ravlo {
namespace {

using testing::FrontWindow;

// Plain windows on the display, made and activated through a connection of their own.
class TestWindows {
public:
    TestWindows() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        activeAtom_ = atom("_NET_ACTIVE_WINDOW");
        pidAtom_ = atom("_NET_WM_PID");
        nameAtom_ = atom("_NET_WM_NAME");
        utf8Atom_ = atom("UTF8_STRING");
    }
    ~TestWindows()
    {
        closeAll();
        xcb_disconnect(connection_);
    }

    bool isOpen() const { return root_ != 0; }

    std::optional<quint64> show(const FrontWindow &window)
    {
        const xcb_window_t id = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root_, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!window.instance.isEmpty() || !window.className.isEmpty()) {
            const QByteArray wmClass = window.instance + '\0' + window.className + '\0';
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                quint32(wmClass.size()), wmClass.constData());
        }
        if (!window.title.isEmpty())
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, nameAtom_, utf8Atom_, 8,
                                quint32(window.title.size()), window.title.constData());
        if (window.owner != FrontWindow::Owner::none) {
            const quint32 pid =
                window.owner == FrontWindow::Owner::gone ? quint32(testing::kGonePid) : quint32(::getpid());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, pidAtom_, XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        xcb_map_window(connection_, id);
        windows_.push_back(id);
        activate(id);
        if (xcb_flush(connection_) <= 0)
            return std::nullopt;
        return id;
    }

    void closeAll()
    {
        for (const xcb_window_t id : windows_)
            xcb_destroy_window(connection_, id);
        windows_.clear();
        xcb_flush(connection_);
    }

private:
    // A _NET_ACTIVE_WINDOW request from a pager (source 2), which window managers honour.
    void activate(xcb_window_t id)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = activeAtom_;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : 0;
        std::free(reply);
        return result;
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t activeAtom_ = 0;
    xcb_atom_t pidAtom_ = 0;
    xcb_atom_t nameAtom_ = 0;
    xcb_atom_t utf8Atom_ = 0;
    std::vector<xcb_window_t> windows_;
};

TEST(X11FrontAppContractTest, KeepsTheFrontAppContract)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    testApplication();
    TestWindows windows;
    ASSERT_TRUE(windows.isOpen());
    X11FrontApp frontApp;
    testing::checkFrontAppContract({
        frontApp,
        [&](const FrontWindow &window) { return windows.show(window); },
        [&] { windows.closeAll(); },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

// A process's window under a window manager that lists its clients (openbox).
TEST(X11FrontAppContractTest, KeepsTheContractOfAProcesssWindow)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    testApplication();
    TestWindows windows;
    ASSERT_TRUE(windows.isOpen());
    X11FrontApp frontApp;
    testing::checkWindowOfProcessContract({
        frontApp,
        [&](const FrontWindow &window) { return windows.show(window); },
        [&] { windows.closeAll(); },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

} // namespace
} // namespace ravlo
