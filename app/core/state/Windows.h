#pragma once

#include "Pane.h"

#include <QString>

#include <functional>
#include <optional>

namespace ravlo {

class AppState;

// Opening the application's windows by name. The names and what they open:
//
//   name        window ("scene")   main-window pane
//   "home"      "settings"         Home
//   "history"   "settings"         History
//   "learned"   "settings"         Your words
//   "commands"  "settings"         Commands
//   "settings"  "settings"         none (showSettings() decides)
//   any other   the name itself    none
//
// "settings" is the main window. GUI thread only.
namespace Windows {

// Opens the window `scene` and brings the application to the front.
using OpenScene = std::function<void(const QString &scene)>;

std::optional<Pane> pane(const QString &name);
QString scene(const QString &name);

// Asking for the settings while a content pane is shown moves the main window to General; a
// settings pane already shown stays.
void showSettings(AppState &state);

// Shows the window `name`: selects its pane (when it has one; "settings" runs showSettings()),
// then hands the name to the state's window opener when one is installed (the tray icon
// installs it), or else opens the window with `fallback`.
void show(const QString &name, AppState &state, const OpenScene &fallback);

} // namespace Windows
} // namespace ravlo
