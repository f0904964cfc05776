#pragma once

// A test's own X connection: what a user does (pointer, buttons, keys) and what the server says
// of the windows Qt and the window manager made. Include it after Qt and GoogleTest: the X11
// headers define macros (None, Bool, Status...).

#include "testing/WaitUntil.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace ravlo::testing {

class XUser {
public:
    XUser()
    {
        waitUntil([this] { return (display_ = XOpenDisplay(nullptr)) != nullptr; });
    }
    ~XUser()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    XUser(const XUser &) = delete;
    XUser &operator=(const XUser &) = delete;

    bool isOpen() const { return display_ != nullptr; }

    void moveTo(QPoint global)
    {
        XTestFakeMotionEvent(display_, -1, global.x(), global.y(), 0);
        XSync(display_, 0);
    }
    // `button` is X's: 1 the left, 3 the right.
    void click(QPoint global, unsigned int button = 1)
    {
        moveTo(global);
        XTestFakeButtonEvent(display_, button, 1, 0);
        XTestFakeButtonEvent(display_, button, 0, 0);
        XSync(display_, 0);
    }
    void tap(unsigned int keycode)
    {
        XTestFakeKeyEvent(display_, keycode, 1, 0);
        XTestFakeKeyEvent(display_, keycode, 0, 0);
        XSync(display_, 0);
    }

    // The window that has the X input focus.
    unsigned long focus()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display_, &window, &revert);
        return window;
    }

    // The root window's _NET_ACTIVE_WINDOW (0 when none).
    unsigned long activeWindow()
    {
        const std::vector<unsigned long> values =
            property(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return values.empty() ? 0 : values.front();
    }

    // Whether the window's WM_HINTS say it takes no input focus.
    bool refusesInput(unsigned long window)
    {
        XWMHints *hints = XGetWMHints(display_, window);
        if (!hints)
            return false;
        const bool refuses = (hints->flags & InputHint) && !hints->input;
        XFree(hints);
        return refuses;
    }

    // The names of the atoms in the window's property `name`.
    std::vector<QByteArray> atoms(unsigned long window, const char *name)
    {
        std::vector<QByteArray> names;
        for (const unsigned long atom : property(window, name, XA_ATOM)) {
            char *atomName = XGetAtomName(display_, atom);
            names.emplace_back(atomName);
            XFree(atomName);
        }
        return names;
    }

    std::vector<unsigned long> cardinals(unsigned long window, const char *name)
    {
        return property(window, name, XA_CARDINAL);
    }

    // Whether `window` lies inside a window of trayer's (an XEmbed system tray): one of its
    // ancestors has the WM_CLASS ("panel", "trayer").
    bool insideTrayer(unsigned long window)
    {
        for (Window current = window; current != 0;) {
            XClassHint hint{};
            if (current != window && XGetClassHint(display_, current, &hint)) {
                const bool trayer = hint.res_class && QByteArray(hint.res_class) == "trayer";
                XFree(hint.res_name);
                XFree(hint.res_class);
                if (trayer)
                    return true;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, current, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            current = parent == root ? 0 : parent;
        }
        return false;
    }

    // The deepest window the server shows at `global` (root coordinates), the one a click there
    // goes to; 0 when there is none but the root.
    unsigned long windowAt(QPoint global)
    {
        Window current = DefaultRootWindow(display_);
        Window found = 0;
        for (;;) {
            int x = 0, y = 0;
            Window child = 0;
            if (!XTranslateCoordinates(display_, DefaultRootWindow(display_), current, global.x(), global.y(), &x, &y,
                                       &child) ||
                child == 0)
                return found;
            found = current = child;
        }
    }

    // Where the server shows `window`, in root coordinates (whoever its parent is); empty when
    // the window is gone.
    QRect onRoot(unsigned long window)
    {
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(display_, window, &attributes) ||
            !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
            return {};
        return QRect(x, y, attributes.width, attributes.height);
    }

private:
    std::vector<unsigned long> property(unsigned long window, const char *name, Atom type)
    {
        std::vector<unsigned long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        const Atom atom = XInternAtom(display_, name, 0);
        if (XGetWindowProperty(display_, window, atom, 0, 64, 0, type, &actual, &format, &count, &after, &data) !=
                Success ||
            !data)
            return values;
        // Xlib hands 32-bit items over as longs.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.push_back(items[i] & 0xFFFFFFFFul);
        XFree(data);
        return values;
    }

    Display *display_ = nullptr;
};

} // namespace ravlo::testing
