#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace ravlo {

// Key codes and event flags in their canonical form: the virtual key codes and flag bits the
// stored settings use (for example 54 for the right Command key, 0x40000 for Control). The keys
// layer translates X11 keys into this form at its edge (right Ctrl doubles as the fn key, Super
// as Command, Alt as Option), so the rest of the application knows only these values.
namespace KeyFlags {
// One bit per physical modifier key while it is held.
inline constexpr quint64 leftControl = 0x1;
inline constexpr quint64 leftShift = 0x2;
inline constexpr quint64 rightShift = 0x4;
inline constexpr quint64 leftCommand = 0x8;
inline constexpr quint64 rightCommand = 0x10;
inline constexpr quint64 leftOption = 0x20;
inline constexpr quint64 rightOption = 0x40;
inline constexpr quint64 rightControl = 0x2000;
inline constexpr quint64 fn = 0x800000; // set with rightControl: right Ctrl plays the fn key
// One bit per kind of modifier, set while either key of that kind is held.
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
} // namespace KeyFlags

// Combination modifiers as the stored trigger writes them (the raw value of KeyModifiers).
namespace ComboModifiers {
inline constexpr quint8 control = 1;
inline constexpr quint8 option = 2;
inline constexpr quint8 shift = 4;
inline constexpr quint8 command = 8;
} // namespace ComboModifiers

// A key code that has no canonical twin (a key of no interest to the application).
inline constexpr quint16 kUnknownKeyCode = 0xFFFF;

// One input event of the whole desktop, as the keys layer reports it.
struct KeyEvent {
    enum class Kind : quint8 {
        keyDown,       // a key other than a modifier went down
        keyUp,         // ... and came up
        flagsChanged,  // a modifier key went down or up; `flags` is the state after it
        leftMouseDown, // the left mouse button was pressed
    };

    Kind kind = Kind::keyDown;
    quint16 keyCode = kUnknownKeyCode; // canonical key code of the key (unused for the mouse)
    quint64 flags = 0;                 // canonical flags held after this event (KeyFlags)
    QString text;                      // keyDown: what the key types with the flags held, at most 8 UTF-16 units
    bool isRepeat = false;             // keyDown produced by key auto-repeat
    bool isOurs = false;               // an event this application synthesised itself
};

} // namespace ravlo

Q_DECLARE_METATYPE(ravlo::KeyEvent)
