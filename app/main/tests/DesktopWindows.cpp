/*
 * Reads the state of an X display over one connection, display_, opened in the constructor and
 * shared by the methods. Searches for a process's windows either walk the tree from the root,
 * through collect, or go through the root's _NET_CLIENT_LIST, as managedWindow does; both match by
 * _NET_WM_PID and keep windows that are viewable. windowManagersStates is the one that changes
 * something: it sends a request, then polls states until the property shows the result. trayOwned,
 * windowAt and grabScreen use the connection unchecked, so isOpen() must be true before they are
 * called.
 */
#include "DesktopWindows.h"

#include "keys/tests/OtherXProgram.h" // IgnoredXErrors
#include "testing/WaitUntil.h"

#include <algorithm>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ravlo::testing {

namespace {

// The 32-bit items of the window's property `name` of `type` (at most 4096 of them).
std::vector<unsigned long> items(Display *display, Window window, const char *name, Atom type)
{
    std::vector<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // A property of another type than asked for comes back with a count of 0, and an absent one
    // with no data, so both give an empty list.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
                           &count, &after, &data) != Success ||
        !data)
        return values;
    if (format == 32) {
        const auto *longs = reinterpret_cast<const unsigned long *>(data); // 32-bit items come as longs
        // Where long has 64 bits, an item with its top bit set can arrive sign-extended:
        // 0xFFFFFFFF80000001 is masked back to 0x80000001, so that ids and atoms compare equal.
        for (unsigned long i = 0; i < count; ++i)
            values.push_back(longs[i] & 0xFFFFFFFFul);
    }
    XFree(data);
    return values;
}

bool ownedBy(Display *display, Window window, long pid)
{
    const std::vector<unsigned long> owner = items(display, window, "_NET_WM_PID", XA_CARDINAL);
    // The size is checked first because a window without the property gives an empty list, on
    // which front() is undefined; such a window belongs to no process here.
    return owner.size() == 1 && long(owner.front()) == pid;
}

// Where the server shows the window on the screen; none when it is not mapped inside mapped
// ancestors (or gone).
std::optional<QRect> viewableOnRoot(Display *display, Window window)
{
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // The window's own origin (0, 0) is translated to the root, so the rectangle starts inside the
    // border, which the width and height leave out too.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

bool contains(const std::vector<QByteArray> &atoms, const char *name)
{
    return std::find(atoms.begin(), atoms.end(), QByteArray(name)) != atoms.end();
}

QString titleOf(Display *display, Window window)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so up to 4096 bytes of title are read, while count is in
    // bytes for this 8-bit type. WM_NAME is tried when this gives no data.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
        XFree(data);
        return name;
    }
    char *name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return {};
    const QString fetched = QString::fromLocal8Bit(name);
    XFree(name);
    return fetched;
}

bool isTrayer(Display *display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    // Compared before the two strings are freed, since Xlib hands both over to the caller.
    const bool trayer = hint.res_class && QByteArray(hint.res_class) == "trayer";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return trayer;
}

} // namespace

DesktopWindows::DesktopWindows()
{
    // The predicate stores each attempt's result, so display_ stays null if the wait runs out,
    // which isOpen() then reports.
    waitUntil([this] { return (display_ = XOpenDisplay(nullptr)) != nullptr; });
}

DesktopWindows::~DesktopWindows()
{
    if (display_)
        XCloseDisplay(display_);
}

bool DesktopWindows::trayOwned()
{
    // The selection's name ends in the screen's number: for screen 0 it is _NET_SYSTEM_TRAY_S0.
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display_));
    return XGetSelectionOwner(display_, XInternAtom(display_, selection.constData(), False)) != 0;
}

void DesktopWindows::collect(unsigned long window, long pid, bool inTray, std::vector<Shown> &shown)
{
    const std::optional<QRect> place = viewableOnRoot(display_, window);
    if (!place)
        return; // nothing below an unmapped window is shown
    if (ownedBy(display_, window, pid))
        shown.push_back({window, titleOf(display_, window), *place, inTray});
    // Set after the window itself was recorded, so a tray's own top window is not marked as inside
    // the tray, but what lies below it is. The flag is passed by value and does not leak to
    // siblings.
    inTray = inTray || isTrayer(display_, window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count))
        return;
    // XQueryTree lists children from the bottom up, and a parent is recorded before them, which
    // gives the stacking order that shownWindow and trayIcon search.
    for (unsigned int i = 0; i < count; ++i)
        collect(children[i], pid, inTray, shown);
    if (children)
        XFree(children);
}

std::vector<DesktopWindows::Shown> DesktopWindows::shownWindowsOf(long pid)
{
    std::vector<Shown> shown;
    if (!display_)
        return shown;
    // Has to last for the whole walk: a window can be destroyed after XQueryTree named it, and
    // Xlib's default handler ends the process on the resulting error.
    const IgnoredXErrors ignored(display_);
    collect(DefaultRootWindow(display_), pid, false, shown);
    return shown;
}

std::optional<DesktopWindows::Shown> DesktopWindows::shownWindow(long pid, const QString &title)
{
    for (const Shown &window : shownWindowsOf(pid))
        if (!window.inTray && window.title == title)
            return window;
    return std::nullopt;
}

std::optional<DesktopWindows::Shown> DesktopWindows::trayIcon(long pid)
{
    for (const Shown &window : shownWindowsOf(pid))
        if (window.inTray)
            return window;
    return std::nullopt;
}

std::optional<DesktopWindows::Shown> DesktopWindows::managedWindow(long pid, const QString &title)
{
    if (!display_)
        return std::nullopt;
    const IgnoredXErrors ignored(display_);
    for (const unsigned long window : items(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
        if (!ownedBy(display_, window, pid) || titleOf(display_, window) != title)
            continue;
        // A match that is not viewable does not end the search, as a later window may have the
        // same title.
        if (const std::optional<QRect> place = viewableOnRoot(display_, window))
            return Shown{window, title, *place, false};
    }
    return std::nullopt;
}

std::vector<QByteArray> DesktopWindows::states(unsigned long window)
{
    const IgnoredXErrors ignored(display_);
    std::vector<QByteArray> names;
    for (const unsigned long atom : items(display_, window, "_NET_WM_STATE", XA_ATOM)) {
        char *name = XGetAtomName(display_, atom);
        names.emplace_back(name ? name : "");
        if (name)
            XFree(name);
    }
    return names;
}

std::optional<std::vector<QByteArray>> DesktopWindows::windowManagersStates(unsigned long window,
                                                                            std::chrono::milliseconds timeout)
{
    if (!display_)
        return std::nullopt;
    // The opposite of the present state is requested, so that a change is certain to be visible. A
    // window without the atom gives above = true, sends 1 and waits for the atom to appear; the
    // flip is not undone, so the returned states include it and a second call takes it away again.
    const bool above = !contains(states(window), "_NET_WM_STATE_ABOVE");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? 1 : 0; // add, remove
    event.xclient.data.l[1] = long(XInternAtom(display_, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[3] = 2; // the request of a pager, as a user's
    // Sent to the root with these masks because the window manager listens there for substructure
    // requests; sent to the window itself it would miss it.
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
    if (!waitUntil([&] { return contains(states(window), "_NET_WM_STATE_ABOVE") == above; }, timeout))
        return std::nullopt;
    return states(window);
}

unsigned long DesktopWindows::windowAt(QPoint global)
{
    const IgnoredXErrors ignored(display_);
    const Window root = DefaultRootWindow(display_);
    Window current = root;
    Window found = 0;
    for (;;) {
        int x = 0, y = 0;
        Window child = 0;
        // Each step asks which mapped child of current holds the point. With a client C inside a
        // frame F, the root yields F, F yields C and C yields 0, so C is returned. If a window
        // vanishes on the way down, the call fails and the last one reached is the answer.
        if (!XTranslateCoordinates(display_, root, current, global.x(), global.y(), &x, &y, &child) || child == 0)
            return found;
        found = current = child;
    }
}

std::optional<QImage> DesktopWindows::grabScreen(QString *why)
{
    const int screen = DefaultScreen(display_);
    const int width = DisplayWidth(display_, screen);
    const int height = DisplayHeight(display_, screen);
    XImage *image =
        XGetImage(display_, DefaultRootWindow(display_), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) {
        *why = QStringLiteral("the X server gave no picture of its screen");
        return std::nullopt;
    }
    // Xvfb's 24-bit TrueColor screen: 32 bits a pixel, 0x00RRGGBB in the client's byte order,
    // which is QImage's RGB32 line for line.
    const bool rgb32 = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                       image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    // Stays empty for a pixel layout that cannot be copied as it is; why is then written
    // unchecked, so callers must pass a valid pointer.
    std::optional<QImage> picture;
    if (rgb32) {
        picture = QImage(width, height, QImage::Format_RGB32);
        // Copied row by row because the two images may pad their lines differently: a width of
        // 1920 copies 7680 bytes, whatever bytes_per_line is.
        for (int y = 0; y < height; ++y)
            std::memcpy(picture->scanLine(y), image->data + std::ptrdiff_t(y) * image->bytes_per_line,
                        std::size_t(width) * 4);
    } else {
        *why = QStringLiteral("the screen's pixels are not 32-bit RGB (%1 bits, masks %2 %3 %4)")
                   .arg(image->bits_per_pixel)
                   .arg(image->red_mask, 0, 16)
                   .arg(image->green_mask, 0, 16)
                   .arg(image->blue_mask, 0, 16);
    }
    // Frees the pixel data along with the structure, which is fine by now because picture holds
    // its own copy.
    XDestroyImage(image);
    return picture;
}

} // namespace ravlo::testing
