#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

namespace ravlo::settings {

// Whether RAVLO starts when the user logs in: the user's XDG autostart entry
// $XDG_CONFIG_HOME/autostart/ravlo.desktop (~/.config when the variable is unset or not an
// absolute path). The desktop starts the entry at login unless it says Hidden=true or
// X-GNOME-Autostart-enabled=false; turning the item on writes our own entry, turning it off
// removes the file.
//
// current() and set() do their file work on the work pool, one piece after another in the order
// asked (a read never overtakes a change asked before it), and answer on the GUI thread; call
// them and lastKnown() from the GUI thread. The *At functions are the same rules on a given path,
// for any thread.
namespace LoginItem {

// The autostart entry of this user.
QString entryPath();

// Whether the item is on: reads the entry. A missing or unreadable file is off.
QFuture<bool> current();
// Writes (on) or removes (off) the entry for the running executable, then reads it back and
// answers whether the item is on now: a change that failed answers the state it left. A failure
// never reaches the caller otherwise: it is logged as "RAVLO: login item change failed: " and
// what went wrong.
QFuture<bool> set(bool enabled);

// The state last read or set in this run of the application (set by the answers of current()
// and set()); none before the first answer.
std::optional<bool> lastKnown();
// Forgets or replaces that state (tests start from a run that knows nothing).
void setLastKnown(std::optional<bool> known);

// --- the rules, on a given path ---

// Whether the entry at `path` starts the application at login.
bool isEnabledAt(const QString &path);
// Whether an entry's text starts the application: no Hidden=true and no
// X-GNOME-Autostart-enabled=false among the keys of its [Desktop Entry] group.
bool isEnabledIn(const QByteArray &entry);
// Writes our entry starting `program` at `path` (creating its folder), atomically, or removes the
// file; what went wrong, or none. Removing a file that is not there is no failure.
std::optional<QString> setAt(const QString &path, bool enabled, const QString &program);

// The entry that starts `program` (UTF-8).
QByteArray entryText(const QString &program);
// `program` as the Exec= value of a desktop entry: quoted as one argument (a backslash before
// '"', '`', '$' and '\' inside the quotes), '%' doubled, then escaped as a string value (each
// backslash doubled; line feed, carriage return and tab as \n, \r, \t).
QString execValue(const QString &program);

} // namespace LoginItem
} // namespace ravlo::settings
