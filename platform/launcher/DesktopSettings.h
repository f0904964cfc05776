#pragma once

class QString;

namespace ravlo {

class Launcher;

// The desktop's settings application, opened at one of the panels RAVLO sends the user to.
namespace DesktopSettings {

enum class Panel { sound, accessibility };

// Starts GNOME Settings at `panel`, else KDE's System Settings, by argument list through
// `launcher` (off the GUI thread); false when neither is installed.
bool open(Launcher &launcher, Panel panel);

} // namespace DesktopSettings
} // namespace ravlo
