#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

namespace ravlo {

class Keys;

// The names the interface gives keys, by canonical key code (see keys/KeyEvent.h).
//
// Special keys (Space, Return, arrows, F1 to F20...) and the character keys of the US layout
// have fixed names, so "A" reads "A" on every layout; any other key is named by the current
// keyboard layout, read from the keys layer installed with setLayout(). Everything here is
// used on the GUI thread.
namespace KeyNames {

// The display name of a key: the fixed name when it has one, else the character the layout
// prints on it in upper case, else "Key " and the code in decimal (e.g. "Key 10").
QString name(quint16 code);

// The key codes of F1 to F20: a function key may be a trigger without modifiers.
const QSet<quint16> &functionKeys();

// Installs the keys layer whose keyboard layout names the keys that have no fixed name
// (none: no layout, such keys read "Key <code>"). The layer is not owned; it is forgotten by
// itself when it is destroyed.
void setLayout(const Keys *keys);

} // namespace KeyNames
} // namespace ravlo
