#include "KeyCodeMap.h"

#include <X11/X.h>

namespace ravlo::KeyCodeMap {
namespace {

struct KeyPair {
    quint16 canonical;
    quint16 evdev;
};

// One row per canonical key of this keyboard. Where two canonical keys share an evdev key
// (fn and right Control), the first row gives the evdev key's canonical code.
constexpr KeyPair kKeys[] = {
    // Letters.
    {0, 30},  // A
    {11, 48}, // B
    {8, 46},  // C
    {2, 32},  // D
    {14, 18}, // E
    {3, 33},  // F
    {5, 34},  // G
    {4, 35},  // H
    {34, 23}, // I
    {38, 36}, // J
    {40, 37}, // K
    {37, 38}, // L
    {46, 50}, // M
    {45, 49}, // N
    {31, 24}, // O
    {35, 25}, // P
    {12, 16}, // Q
    {15, 19}, // R
    {1, 31},  // S
    {17, 20}, // T
    {32, 22}, // U
    {9, 47},  // V
    {13, 17}, // W
    {7, 45},  // X
    {16, 21}, // Y
    {6, 44},  // Z
    // Digits.
    {29, 11}, // 0
    {18, 2},  // 1
    {19, 3},  // 2
    {20, 4},  // 3
    {21, 5},  // 4
    {23, 6},  // 5
    {22, 7},  // 6
    {26, 8},  // 7
    {28, 9},  // 8
    {25, 10}, // 9
    // Punctuation, by its place on the US layout.
    {27, 12}, // -
    {24, 13}, // =
    {33, 26}, // [
    {30, 27}, // ]
    {41, 39}, // ;
    {39, 40}, // '
    {43, 51}, // ,
    {47, 52}, // .
    {44, 53}, // /
    {42, 43}, // backslash
    {50, 41}, // `
    {10, 86}, // the ISO key beside left Shift (KEY_102ND)
    // Editing and movement.
    {49, 57},   // Space
    {36, 28},   // Return
    {48, 15},   // Tab
    {53, 1},    // Esc
    {51, 14},   // Delete (backspace)
    {117, 111}, // forward delete
    {114, 110}, // Help: Insert
    {123, 105}, // left arrow
    {124, 106}, // right arrow
    {126, 103}, // up arrow
    {125, 108}, // down arrow
    {115, 102}, // Home
    {119, 107}, // End
    {116, 104}, // Page Up
    {121, 109}, // Page Down
    {76, 96},   // keypad Enter
    // Function keys.
    {122, 59},  // F1
    {120, 60},  // F2
    {99, 61},   // F3
    {118, 62},  // F4
    {96, 63},   // F5
    {97, 64},   // F6
    {98, 65},   // F7
    {100, 66},  // F8
    {101, 67},  // F9
    {109, 68},  // F10
    {103, 87},  // F11
    {111, 88},  // F12
    {105, 183}, // F13
    {107, 184}, // F14
    {113, 185}, // F15
    {106, 186}, // F16
    {64, 187},  // F17
    {79, 188},  // F18
    {80, 189},  // F19
    {90, 190},  // F20
    // Modifier keys.
    {55, 125}, // left Command: left Super
    {54, 126}, // right Command: right Super
    {58, 56},  // left Option: left Alt
    {61, 100}, // right Option: right Alt
    {59, 29},  // left Control: left Ctrl
    {62, 97},  // right Control: right Ctrl
    {63, 97},  // fn: right Ctrl as well
    {56, 42},  // left Shift
    {60, 54},  // right Shift
    {57, 58},  // Caps Lock
};

struct ModifierKey {
    quint16 canonical;
    quint64 heldBits;
};

constexpr ModifierKey kModifierKeys[] = {
    {55, KeyFlags::leftCommand},
    {54, KeyFlags::rightCommand},
    {58, KeyFlags::leftOption},
    {61, KeyFlags::rightOption},
    {59, KeyFlags::leftControl},
    {62, KeyFlags::rightControl | KeyFlags::fn},
    {63, KeyFlags::rightControl | KeyFlags::fn},
    {56, KeyFlags::leftShift},
    {60, KeyFlags::rightShift},
    {57, 0},
};

struct Kind {
    quint64 sideBits;
    quint64 kindBit;
};

constexpr Kind kKinds[] = {
    {KeyFlags::leftShift | KeyFlags::rightShift, KeyFlags::shift},
    {KeyFlags::leftControl | KeyFlags::rightControl, KeyFlags::control},
    {KeyFlags::leftOption | KeyFlags::rightOption, KeyFlags::option},
    {KeyFlags::leftCommand | KeyFlags::rightCommand, KeyFlags::command},
};

const ModifierKey *findModifier(quint16 canonical)
{
    for (const ModifierKey &key : kModifierKeys) {
        if (key.canonical == canonical)
            return &key;
    }
    return nullptr;
}

} // namespace

std::optional<quint32> evdevCode(quint16 canonical)
{
    for (const KeyPair &pair : kKeys) {
        if (pair.canonical == canonical)
            return pair.evdev;
    }
    return std::nullopt;
}

quint16 canonicalCode(quint32 evdev)
{
    for (const KeyPair &pair : kKeys) {
        if (pair.evdev == evdev)
            return pair.canonical;
    }
    return kUnknownKeyCode;
}

std::optional<quint32> x11Keycode(quint16 canonical)
{
    if (const auto evdev = evdevCode(canonical))
        return *evdev + kX11Offset;
    return std::nullopt;
}

quint16 canonicalFromX11(quint32 x11Keycode)
{
    if (x11Keycode < kX11Offset)
        return kUnknownKeyCode;
    return canonicalCode(x11Keycode - kX11Offset);
}

bool isModifierKey(quint16 canonical)
{
    return findModifier(canonical) != nullptr;
}

quint64 heldKeyBits(quint16 canonical)
{
    const ModifierKey *key = findModifier(canonical);
    return key ? key->heldBits : 0;
}

quint64 flagsForHeldBits(quint64 heldBits)
{
    quint64 flags = heldBits;
    for (const Kind &kind : kKinds) {
        if (heldBits & kind.sideBits)
            flags |= kind.kindBit;
    }
    return flags;
}

quint32 x11ModifierMask(quint8 comboModifiers)
{
    quint32 mask = 0;
    if (comboModifiers & ComboModifiers::control)
        mask |= ControlMask;
    if (comboModifiers & ComboModifiers::option)
        mask |= Mod1Mask;
    if (comboModifiers & ComboModifiers::shift)
        mask |= ShiftMask;
    if (comboModifiers & ComboModifiers::command)
        mask |= Mod4Mask;
    return mask;
}

} // namespace ravlo::KeyCodeMap
