/*
 * Checks how canonical key codes translate to evdev codes and X keycodes and back, and how held
 * keys and combination modifiers become flags and X11 masks. One table of keys drives both the
 * round-trip test and the modifier-key test, so a row added there is covered by both. Codes that
 * do not survive a round trip, or have no counterpart, are kept out of the table and tested by
 * themselves. The held-key tests replay short press and release sequences and compare the flags
 * left at the end.
 */
#include "keys/linux/KeyCodeMap.h"
#include "keys/linux/HeldModifiers.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <linux/input-event-codes.h>

#include <utility>
#include <vector>

namespace ravlo {
namespace {

// One key under both numberings. A row must hold in both directions, so a canonical code that
// shares its physical key with another code cannot be listed here.
struct KeyRow {
    quint16 canonical;
    quint32 evdev;
    // Used only to label a failure.
    const char *name;
};

// Every canonical key the keyboard has, with the kernel's name for its key.
const std::vector<KeyRow> kKeyRows = {
    {0, KEY_A, "A"},
    {11, KEY_B, "B"},
    {8, KEY_C, "C"},
    {2, KEY_D, "D"},
    {14, KEY_E, "E"},
    {3, KEY_F, "F"},
    {5, KEY_G, "G"},
    {4, KEY_H, "H"},
    {34, KEY_I, "I"},
    {38, KEY_J, "J"},
    {40, KEY_K, "K"},
    {37, KEY_L, "L"},
    {46, KEY_M, "M"},
    {45, KEY_N, "N"},
    {31, KEY_O, "O"},
    {35, KEY_P, "P"},
    {12, KEY_Q, "Q"},
    {15, KEY_R, "R"},
    {1, KEY_S, "S"},
    {17, KEY_T, "T"},
    {32, KEY_U, "U"},
    {9, KEY_V, "V"},
    {13, KEY_W, "W"},
    {7, KEY_X, "X"},
    {16, KEY_Y, "Y"},
    {6, KEY_Z, "Z"},
    {29, KEY_0, "0"},
    {18, KEY_1, "1"},
    {19, KEY_2, "2"},
    {20, KEY_3, "3"},
    {21, KEY_4, "4"},
    {23, KEY_5, "5"},
    {22, KEY_6, "6"},
    {26, KEY_7, "7"},
    {28, KEY_8, "8"},
    {25, KEY_9, "9"},
    {27, KEY_MINUS, "-"},
    {24, KEY_EQUAL, "="},
    {33, KEY_LEFTBRACE, "["},
    {30, KEY_RIGHTBRACE, "]"},
    {41, KEY_SEMICOLON, ";"},
    {39, KEY_APOSTROPHE, "'"},
    {43, KEY_COMMA, ","},
    {47, KEY_DOT, "."},
    {44, KEY_SLASH, "/"},
    {42, KEY_BACKSLASH, "\\"},
    {50, KEY_GRAVE, "`"},
    {10, KEY_102ND, "ISO section"},
    {49, KEY_SPACE, "Space"},
    {36, KEY_ENTER, "Return"},
    {48, KEY_TAB, "Tab"},
    {53, KEY_ESC, "Esc"},
    {51, KEY_BACKSPACE, "Delete"},
    {117, KEY_DELETE, "forward delete"},
    {114, KEY_INSERT, "Insert"},
    {123, KEY_LEFT, "left arrow"},
    {124, KEY_RIGHT, "right arrow"},
    {126, KEY_UP, "up arrow"},
    {125, KEY_DOWN, "down arrow"},
    {115, KEY_HOME, "Home"},
    {119, KEY_END, "End"},
    {116, KEY_PAGEUP, "Page Up"},
    {121, KEY_PAGEDOWN, "Page Down"},
    {76, KEY_KPENTER, "keypad Enter"},
    {122, KEY_F1, "F1"},
    {120, KEY_F2, "F2"},
    {99, KEY_F3, "F3"},
    {118, KEY_F4, "F4"},
    {96, KEY_F5, "F5"},
    {97, KEY_F6, "F6"},
    {98, KEY_F7, "F7"},
    {100, KEY_F8, "F8"},
    {101, KEY_F9, "F9"},
    {109, KEY_F10, "F10"},
    {103, KEY_F11, "F11"},
    {111, KEY_F12, "F12"},
    {105, KEY_F13, "F13"},
    {107, KEY_F14, "F14"},
    {113, KEY_F15, "F15"},
    {106, KEY_F16, "F16"},
    {64, KEY_F17, "F17"},
    {79, KEY_F18, "F18"},
    {80, KEY_F19, "F19"},
    {90, KEY_F20, "F20"},
    {55, KEY_LEFTMETA, "left Command"},
    {54, KEY_RIGHTMETA, "right Command"},
    {58, KEY_LEFTALT, "left Option"},
    {61, KEY_RIGHTALT, "right Option"},
    {59, KEY_LEFTCTRL, "left Control"},
    {62, KEY_RIGHTCTRL, "right Control"},
    {56, KEY_LEFTSHIFT, "left Shift"},
    {60, KEY_RIGHTSHIFT, "right Shift"},
    {57, KEY_CAPSLOCK, "Caps Lock"},
};

TEST(KeyCodeMapTest, EveryKeyTranslatesBothWays)
{
    for (const KeyRow &row : kKeyRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KeyCodeMap::evdevCode(row.canonical), row.evdev);
        EXPECT_EQ(KeyCodeMap::canonicalCode(row.evdev), row.canonical);
        // An X keycode is the evdev code plus 8: KEY_A is 30, so canonical 0 must give X keycode
        // 38, and 38 must give 0 again.
        EXPECT_EQ(KeyCodeMap::x11Keycode(row.canonical), row.evdev + 8);
        EXPECT_EQ(KeyCodeMap::canonicalFromX11(row.evdev + 8), row.canonical);
    }
}

TEST(KeyCodeMapTest, FnIsRightCtrlWhichReadsAsRightControl)
{
    // Canonical 63 and 62 both lead to right Ctrl (evdev 97, X keycode 97 + 8 = 105), but 105 can
    // name only one of them on the way back, and that is 62. This is why 63 has no row in the
    // table.
    EXPECT_EQ(KeyCodeMap::evdevCode(63), quint32(KEY_RIGHTCTRL));
    EXPECT_EQ(KeyCodeMap::x11Keycode(63), quint32(105));
    EXPECT_EQ(KeyCodeMap::canonicalFromX11(105), 62);
}

TEST(KeyCodeMapTest, KeysWithoutATwinAreUnknown)
{
    // Keycodes 0 and 7 lie below the offset of 8, where an unsigned subtraction would wrap round
    // to a huge number rather than go negative. The others are in range but have no canonical key.
    const std::vector<std::pair<const char *, quint32>> x11Keycodes = {
        {"below the X keycode range", 0}, {"X keycode 7", 7},           {"keypad 5", KEY_KP5 + 8},
        {"Menu", KEY_COMPOSE + 8},        {"beyond the keyboard", 255},
    };
    for (const auto &[name, keycode] : x11Keycodes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(KeyCodeMap::canonicalFromX11(keycode), kUnknownKeyCode);
    }
    EXPECT_EQ(KeyCodeMap::x11Keycode(kUnknownKeyCode), std::nullopt);
    // This 127 is a canonical code, not the evdev number of KEY_COMPOSE used above.
    EXPECT_EQ(KeyCodeMap::x11Keycode(127), std::nullopt);
}

TEST(KeyCodeMapTest, ModifierKeysAreTheModifiersAndCapsLock)
{
    for (const KeyRow &row : kKeyRows) {
        SCOPED_TRACE(row.name);
        // Spelled out by evdev code, so the expectation does not rest on the canonical numbers
        // under test. Caps Lock counts as a modifier key here although holding it sets no flag in
        // HeldModifiers.
        const bool modifier = row.evdev == KEY_LEFTMETA || row.evdev == KEY_RIGHTMETA || row.evdev == KEY_LEFTALT ||
                              row.evdev == KEY_RIGHTALT || row.evdev == KEY_LEFTCTRL || row.evdev == KEY_RIGHTCTRL ||
                              row.evdev == KEY_LEFTSHIFT || row.evdev == KEY_RIGHTSHIFT || row.evdev == KEY_CAPSLOCK;
        EXPECT_EQ(KeyCodeMap::isModifierKey(row.canonical), modifier);
    }
    // 63 is not in the table, so the loop never reaches it.
    EXPECT_TRUE(KeyCodeMap::isModifierKey(63));
    EXPECT_FALSE(KeyCodeMap::isModifierKey(kUnknownKeyCode));
}

struct HeldCase {
    const char *name;
    // Replayed in this order, and only the flags after the last entry are compared.
    std::vector<std::pair<quint16, bool>> keys; // canonical code, down
    quint64 flags;
};

TEST(HeldModifiersTest, FlagsFollowTheHeldKeys)
{
    using namespace KeyFlags;
    // Each modifier sets a flag for its side and one shared by both sides. The shared flag must
    // outlast the release of one side: 59 down, 62 down, 62 up leaves leftControl and control,
    // while rightControl and fn go with key 62.
    const std::vector<HeldCase> cases = {
        {"nothing held", {}, 0},
        {"right Ctrl plays fn and right Control", {{62, true}}, rightControl | control | fn},
        {"left Ctrl", {{59, true}}, leftControl | control},
        {"right Alt", {{61, true}}, rightOption | option},
        {"left Alt", {{58, true}}, leftOption | option},
        {"right Super", {{54, true}}, rightCommand | command},
        {"left Super and right Shift", {{55, true}, {60, true}}, leftCommand | command | rightShift | shift},
        {"both Ctrl keys, right released", {{59, true}, {62, true}, {62, false}}, leftControl | control},
        {"both Shift keys, left released", {{56, true}, {60, true}, {56, false}}, rightShift | shift},
        {"right Ctrl and right Alt", {{62, true}, {61, true}}, rightControl | control | fn | rightOption | option},
        {"all released", {{62, true}, {61, true}, {61, false}, {62, false}}, 0},
        {"Caps Lock holds no flag", {{57, true}}, 0},
        {"a release never pressed", {{54, false}}, 0},
        {"ordinary keys change nothing", {{58, true}, {0, true}, {0, false}}, leftOption | option},
    };
    for (const HeldCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, so keys left down by one case do not leak into the next.
        HeldModifiers held;
        for (const auto &[code, down] : c.keys)
            held.note(code, down);
        EXPECT_EQ(held.flags(), c.flags);
    }
}

TEST(KeyCodeMapTest, ComboModifiersBecomeX11Masks)
{
    // Bits outside the four modifiers must be dropped: 0xFF gives just the four masks together,
    // and 0x30, which has none of those modifiers, gives 0.
    const std::vector<std::pair<quint8, quint32>> cases = {
        {0, 0},
        {ComboModifiers::control, ControlMask},
        {ComboModifiers::option, Mod1Mask},
        {ComboModifiers::shift, ShiftMask},
        {ComboModifiers::command, Mod4Mask},
        {ComboModifiers::control | ComboModifiers::option, ControlMask | Mod1Mask},
        {0xFF, ControlMask | Mod1Mask | ShiftMask | Mod4Mask},
        {0x30, 0},
    };
    for (const auto &[combo, mask] : cases) {
        SCOPED_TRACE(combo);
        EXPECT_EQ(KeyCodeMap::x11ModifierMask(combo), mask);
    }
}

} // namespace
} // namespace ravlo
