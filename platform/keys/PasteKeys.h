#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace ravlo {

// The key chords that paste on an X11 desktop.
enum class PasteChord : quint8 {
    ctrlV,       // applications: pastes the clipboard
    ctrlShiftV,  // most terminals: pastes the clipboard (Ctrl+V there is the terminal's own ^V)
    shiftInsert, // the xterm family: pastes the primary selection (Ctrl+Shift+V there writes ^V)
};

// Which chord pastes into which terminal. Terminals take Ctrl+V as input of the program in them,
// so each has a paste chord of its own: Ctrl+Shift+V in the terminals of the desktops (VTE's,
// Konsole, kitty, Alacritty, WezTerm, foot...), Shift+Insert in xterm, rxvt-unicode, st and their
// kin, where Shift+Insert pastes the primary selection.
//
// A terminal is known by the file name of its executable (the front application's identifier:
// "xterm", "urxvt", "gnome-terminal-server") or, failing that, by its window's WM_CLASS class
// ("XTerm", "UXTerm", "URxvt", "Terminator" for a terminal written in Python, whose executable is
// the interpreter), compared without case.
//
// A terminal not in the table (one known only by its field's "terminal" role) gets
// kUnknownTerminal: Shift+Insert, the one chord that pastes in nearly every X11 terminal, the
// xterm family included (where Ctrl+Shift+V writes a control character instead), once the
// primary selection holds the text as well as the clipboard.
namespace PasteKeys {

inline constexpr PasteChord kUnknownTerminal = PasteChord::shiftInsert;

// Canonical key codes (KeyEvent.h) of the chords' keys.
inline constexpr quint16 kKeyV = 9;
inline constexpr quint16 kKeyInsert = 114; // the Help key of the canonical keyboard, in Insert's place
inline constexpr quint16 kKeyControl = 59;
inline constexpr quint16 kKeyShift = 56;

// The chord of the terminal known by `identifier` (first) or `windowClass`, or none when
// neither names a terminal of the table.
std::optional<PasteChord> ofTerminal(const QString &identifier, const QString &windowClass);

// The chord's modifier keys in the order they go down, and the key pressed while they are held.
std::vector<quint16> modifiers(PasteChord chord);
quint16 key(PasteChord chord);

// "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
QString name(PasteChord chord);

} // namespace PasteKeys
} // namespace ravlo
