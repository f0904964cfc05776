/*
 * Sends single key presses and releases through XTest on a connection opened by the first
 * postKey() that has a keycode. The connection and the result of the XTEST check are kept for
 * later calls.
 */
#include "XTestUserKeyPoster.h"

#include "KeyCodeMap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace ravlo {

Outcome<> XTestUserKeyPoster::postKey(quint16 code, bool down)
{
    const auto keycode = KeyCodeMap::x11Keycode(code);
    if (!keycode)
        return Problem{QStringLiteral("key code %1 has no X11 key").arg(code)};
    if (auto problem = ensureOpen())
        return Problem{std::move(*problem)};
    Display *display = connection_.display();
    XTestFakeKeyEvent(display, *keycode, down ? True : False, CurrentTime);
    // The caller's pauses between keys count from the moment the server has the key.
    XSync(display, False);
    return {};
}

std::optional<QString> XTestUserKeyPoster::ensureOpen()
{
    // A display without XTEST stays connected, so later calls fail here without asking again.
    if (connection_.isOpen())
        return hasXTest_ ? std::nullopt : std::optional(QStringLiteral("the X display has no XTEST extension"));
    // A failed open leaves the connection closed, and the next call tries afresh.
    if (auto problem = connection_.open(displayName_))
        return problem;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    hasXTest_ = XTestQueryExtension(connection_.display(), &event, &error, &major, &minor);
    return hasXTest_ ? std::nullopt : std::optional(QStringLiteral("the X display has no XTEST extension"));
}

} // namespace ravlo
