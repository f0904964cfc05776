#pragma once

#include "KeyPoster.h"

#include "core/keys/Trigger.h"
#include "journeys/spec/JourneySpec.h"

#include <chrono>

namespace ravlo::journeys {

// The pause that follows every posted event.
inline constexpr std::chrono::milliseconds kEventPause{8};
// The pause between the two taps of a double tap.
inline constexpr std::chrono::milliseconds kDoubleTapGap{90};

// Posts the events with which a user presses (down) or releases (!down) `trigger`, each event
// followed by kEventPause:
// - a modifier key held: the key down, or up;
// - a modifier key double-tapped: pressing is two taps (down, up, kDoubleTapGap, down, up),
//   releasing is one tap (down, up);
// - a key combination held: the key down, or up;
// - a key combination toggled: a whole click (down, then up) whichever `down` is, so that
//   pressing and releasing each toggle once.
// A combination's modifiers are real modifier keys here (the left ones): pressed before its
// key goes down, in the order control, option, shift, command, and released after its key
// comes up, in the reverse order. So a toggle click is Ctrl down, Alt down, D down, D up, Alt up,
// Ctrl up, and a held combination keeps its modifiers down from the press to the release.
void press(KeyPoster &poster, const Trigger &trigger, bool down);

// Posts the one event of a journey's key event, followed by kEventPause:
// - a modifier key by its stored name ("fn", "lcmd", "rcmd", "lopt", "ropt", "lctrl", "rctrl",
//   "lshift", "rshift"): that key down or up; `mods` is not used;
// - a named key ("escape", "a", "d", "space", "return", "x"): that key down or up, with the
//   modifiers its `mods` words name (keyModifiersNamed()) pressed before a key-down and released
//   after a key-up as press() does (a key event gives its down and its up the same words, so
//   that what the down presses the up releases);
// - any other key: nothing.
// The event's `after` is the caller's to wait.
void postKeyEvent(KeyPoster &poster, const KeyEvent &event);

} // namespace ravlo::journeys
