#pragma once

#include <QString>

// What the application tells the user when its tray icon cannot be seen.
namespace ravlo::shell::MenuBarPresence {

// How to make the icon visible: one sentence, the same on every Linux desktop, "To see it, turn
// on your desktop's system tray (on GNOME, its AppIndicator extension).". Reentrant.
QString advice();

} // namespace ravlo::shell::MenuBarPresence
