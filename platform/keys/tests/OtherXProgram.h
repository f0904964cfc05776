#pragma once

// Test support for tests against a real X server (Xvfb under scripts/test). GoogleTest comes
// before the X11 headers, whose macros (None, Bool...) would otherwise break it.

#include "testing/WaitUntil.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ravlo::testing {

// X keycodes (evdev + 8) the tests press.
inline constexpr unsigned int kLeftCtrl = 37;
inline constexpr unsigned int kLeftAlt = 64;
inline constexpr unsigned int kLeftShift = 50;
inline constexpr unsigned int kRightCtrl = 105;
inline constexpr unsigned int kRightAlt = 108;
inline constexpr unsigned int kEscape = 9;
inline constexpr unsigned int kKeyA = 38;
inline constexpr unsigned int kKeyB = 56;
inline constexpr unsigned int kKeyD = 40;
inline constexpr unsigned int kKeyK = 45;
inline constexpr unsigned int kReturn = 36;
inline constexpr unsigned int kF1 = 67;
inline constexpr unsigned int kMenu = 135;
inline constexpr unsigned int kCapsLock = 66;
inline constexpr unsigned int kNumLock = 77;

// While it lives, errors the X server reports on `display` are ignored rather than ending the
// process (Xlib's default handler exits): a test reading the window tree meets windows that go
// away while it reads, and the reads then fail with BadWindow, which the caller sees as a
// failed call. At its end it waits for the replies to every request sent, so that their errors
// are ignored too, and puts the previous handler back. Xlib's handler is the process's: use it
// on the one thread that talks to the X server.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display *display) : display_(display), previous_(XSetErrorHandler(&ignore)) {}
    ~IgnoredXErrors()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoredXErrors(const IgnoredXErrors &) = delete;
    IgnoredXErrors &operator=(const IgnoredXErrors &) = delete;

private:
    static int ignore(Display *, XErrorEvent *) { return 0; }

    Display *display_;
    XErrorHandler previous_;
};

// Another program on the display, with an X connection of its own: its XTest presses reach
// the watch like a user's keys, and its grabs stand for another program's hot keys. Keys it
// still holds are released when it ends, and a changed key repeat is put back.
class OtherXProgram {
public:
    // A server busy with many clients at once can refuse a connection for a moment: tries
    // again for a few seconds before giving up.
    OtherXProgram()
    {
        ravlo::waitUntil([this] { return (display_ = XOpenDisplay(nullptr)) != nullptr; });
    }
    ~OtherXProgram()
    {
        if (!display_)
            return;
        for (const unsigned int keycode : std::set<unsigned int>(held_)) // a copy: key() changes held_
            key(keycode, false);
        if (savedRepeat_)
            XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, savedRepeat_->first, savedRepeat_->second);
        XCloseDisplay(display_);
    }
    OtherXProgram(const OtherXProgram &) = delete;
    OtherXProgram &operator=(const OtherXProgram &) = delete;

    bool isOpen() const { return display_ != nullptr; }

    void key(unsigned int keycode, bool down)
    {
        XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
        XSync(display_, False);
        if (down)
            held_.insert(keycode);
        else
            held_.erase(keycode);
    }
    void tap(unsigned int keycode)
    {
        key(keycode, true);
        key(keycode, false);
    }
    void click(unsigned int button)
    {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XSync(display_, False);
    }

    // Moves the pointer to (x, y) of the screen, as a user's mouse would.
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }

    // The width and height of the default screen.
    std::array<int, 2> screenSize() const
    {
        return {DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
    }

    // A viewable window of process `pid` that the window manager lists (_NET_CLIENT_LIST), as
    // x, y, width, height on the screen; the first one listed (with `name`: the first whose
    // _NET_WM_NAME is that), none when there is none. A listed window that goes away while it
    // is read counts as not there.
    std::optional<std::array<int, 4>> windowOf(long pid, const std::string &name = {})
    {
        const IgnoredXErrors ignored(display_);
        const Window root = DefaultRootWindow(display_);
        // The property's items, or null (and no items) when it is missing or the window has gone.
        const auto property = [this](Window window, const char *name, Atom type, unsigned long *count) {
            Atom actualType = 0;
            int format = 0;
            unsigned long after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 4096, False, type,
                                   &actualType, &format, count, &after, &data) != Success) {
                *count = 0; // Xlib leaves it as it was
                return static_cast<unsigned char *>(nullptr);
            }
            return data;
        };
        unsigned long clients = 0;
        unsigned char *list = property(root, "_NET_CLIENT_LIST", XA_WINDOW, &clients);
        std::optional<std::array<int, 4>> found;
        for (unsigned long i = 0; list && i < clients && !found; ++i) {
            const Window window = reinterpret_cast<Window *>(list)[i];
            unsigned long count = 0;
            unsigned char *owner = property(window, "_NET_WM_PID", XA_CARDINAL, &count);
            bool ours = owner && count == 1 && long(*reinterpret_cast<unsigned long *>(owner)) == pid;
            if (owner)
                XFree(owner);
            if (ours && !name.empty()) {
                unsigned long length = 0;
                unsigned char *title =
                    property(window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False), &length);
                ours = title && std::string(reinterpret_cast<const char *>(title), length) == name;
                if (title)
                    XFree(title);
            }
            XWindowAttributes attributes{};
            if (!ours || !XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
                continue;
            int x = 0;
            int y = 0;
            Window child = 0;
            if (XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child))
                found = std::array<int, 4>{x, y, attributes.width, attributes.height};
        }
        if (list)
            XFree(list);
        return found;
    }

    // The server's key repeat (for every program, until this object ends).
    void setRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval)
    {
        if (!savedRepeat_) {
            unsigned int oldDelay = 0;
            unsigned int oldInterval = 0;
            XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &oldDelay, &oldInterval);
            savedRepeat_ = {oldDelay, oldInterval};
        }
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, unsigned(delay.count()), unsigned(interval.count()));
        XSync(display_, False);
    }

    // Gives `keycode` the single symbol `keysym`; returns the symbols it had.
    std::vector<KeySym> remap(unsigned int keycode, std::vector<KeySym> keysyms)
    {
        int perKeycode = 0;
        KeySym *old = XGetKeyboardMapping(display_, KeyCode(keycode), 1, &perKeycode);
        std::vector<KeySym> previous(old, old + perKeycode);
        XFree(old);
        XChangeKeyboardMapping(display_, int(keycode), int(keysyms.size()), keysyms.data(), 1);
        XSync(display_, False);
        return previous;
    }

    // The symbols of every key, as the server maps them now.
    std::vector<KeySym> keyboardMapping()
    {
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display_, &first, &last);
        int perKeycode = 0;
        KeySym *map = XGetKeyboardMapping(display_, KeyCode(first), last - first + 1, &perKeycode);
        std::vector<KeySym> symbols(map, map + std::ptrdiff_t(last - first + 1) * perKeycode);
        XFree(map);
        return symbols;
    }

    // Grabs keycode + modifiers (exactly: no lock variants); false when the server refuses.
    bool grab(unsigned int keycode, unsigned int modifiers)
    {
        refused_ = false;
        const XErrorHandler previous = XSetErrorHandler(&OtherXProgram::refuse);
        XGrabKey(display_, int(keycode), modifiers, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return !refused_;
    }
    void ungrab(unsigned int keycode, unsigned int modifiers)
    {
        XUngrabKey(display_, int(keycode), modifiers, DefaultRootWindow(display_));
        XSync(display_, False);
    }

private:
    static int refuse(Display *, XErrorEvent *)
    {
        refused_ = true;
        return 0;
    }

    static inline bool refused_ = false;
    Display *display_ = nullptr;
    std::optional<std::pair<unsigned int, unsigned int>> savedRepeat_; // delay, interval in ms
    std::set<unsigned int> held_;
};

} // namespace ravlo::testing
