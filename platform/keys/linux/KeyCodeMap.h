#pragma once

#include "../KeyEvent.h"

#include <QtGlobal>

#include <optional>

namespace ravlo {

// The translation between canonical key codes (KeyEvent.h) and the keys of an X11 keyboard.
//
// X11 numbers keys by the Linux input layer's codes (evdev, <linux/input-event-codes.h>) plus 8:
// the A key is evdev 30, X keycode 38, canonical 0. The keys have the same places on every
// layout; the characters the layout prints on them come from the keymap (XkbLayout). On Linux
// right Ctrl plays both the fn key and right Control, Super plays Command and Alt plays Option.
namespace KeyCodeMap {

// X keycodes are evdev codes plus this offset.
inline constexpr quint32 kX11Offset = 8;

// The evdev code of a canonical key, or none when this keyboard has no such key. Both fn (63)
// and right Control (62) give right Ctrl (97).
std::optional<quint32> evdevCode(quint16 canonical);
// The canonical code of an evdev key, or kUnknownKeyCode. Right Ctrl gives right Control (62).
quint16 canonicalCode(quint32 evdev);

// The same through X keycodes (8-255).
std::optional<quint32> x11Keycode(quint16 canonical);
quint16 canonicalFromX11(quint32 x11Keycode);

// Whether the key is a modifier key, reported as flagsChanged rather than keyDown/keyUp:
// Command, Option, Control, Shift, fn (each side) and Caps Lock.
bool isModifierKey(quint16 canonical);

// The KeyFlags bits this modifier key sets while it is held (its own side bit, plus fn for
// right Control and fn); 0 for other keys and for Caps Lock, which has no held flag.
quint64 heldKeyBits(quint16 canonical);

// The event flags for the held-key bits `heldBits` (side bits as heldKeyBits gives them): the
// side bits plus the kind bit (shift, control, option, command) of every kind held.
quint64 flagsForHeldBits(quint64 heldBits);

// The X11 modifier mask for ComboModifiers bits: control → ControlMask, option → Mod1Mask
// (Alt), shift → ShiftMask, command → Mod4Mask (Super). Other bits are ignored.
quint32 x11ModifierMask(quint8 comboModifiers);

} // namespace KeyCodeMap
} // namespace ravlo
