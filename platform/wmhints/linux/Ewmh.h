#pragma once

// The few EWMH requests the application makes of the window manager about its own windows, on
// Qt's own connection to the X display: this layer's, and the floating panels' (the HUD's).
// For Linux sources only: the xcb types stay declared, not included.

#include <QtGlobal>

#include <array>
#include <vector>

struct xcb_connection_t;

namespace ravlo::ewmh {

// Qt's xcb connection; null off Qt's xcb platform (offscreen).
xcb_connection_t *qtConnection();

enum class Atom {
    State,
    SkipTaskbar,
    Desktop,
    CurrentDesktop,
    WindowType,
    WindowTypeNotification,
    StateAbove,
    StateSticky,
    StateSkipPager
};
// The atom's number on the display (the names are interned once per process).
quint32 atom(xcb_connection_t *c, Atom which);

// The root window of the display's default screen.
quint32 rootWindow(xcb_connection_t *c);

// The 32-bit values of `window`'s property `property` of type `type` (one round trip to the
// X server); empty when it is not set or has another type.
std::vector<quint32> values(xcb_connection_t *c, quint32 window, quint32 property, quint32 type);

// Writes the atoms of `window`'s property `property`, or deletes it when `atoms` is empty.
void setAtoms(xcb_connection_t *c, quint32 window, quint32 property, const std::vector<quint32> &atoms);

// The client message of type `type` about `window`, sent to the root window as EWMH asks for
// a window the window manager has taken on, and flushed.
void askWindowManager(xcb_connection_t *c, quint32 window, Atom type, const std::array<quint32, 5> &data);

// The source indication of the messages: a normal application.
constexpr quint32 kFromApplication = 1;

} // namespace ravlo::ewmh
