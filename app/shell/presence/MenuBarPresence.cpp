/*
 * Builds the advice from a fixed literal, with no state behind it.
 */
#include "MenuBarPresence.h"

namespace ravlo::shell::MenuBarPresence {

QString advice()
{
    return QStringLiteral("To see it, turn on your desktop's system tray (on GNOME, its AppIndicator extension).");
}

} // namespace ravlo::shell::MenuBarPresence
