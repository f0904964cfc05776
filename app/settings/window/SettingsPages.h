#pragma once

#include <core/state/Windows.h>

namespace ravlo {
class AppState;
class Launcher;
class Screens;
class SessionWatch;
class Telemetry;
class UpdateChecks;
} // namespace ravlo

namespace ravlo::shell {
class AcknowledgementsSource;
}

namespace ravlo::settings {

class SettingsView;

// What the settings pages need besides the state: the launcher (the support mail, the desktop's
// settings, the licence text), the telemetry ("support_opened"), the window opener (General's
// "Open" links), the screens and session the welcome tour is placed and animated by, the
// acknowledgements the Privacy page shows, and the updater General's "Updates" section shows and
// asks (none: General has no such section). All must outlive the view.
struct SettingsPageServices {
    AppState &state;
    Launcher &launcher;
    Telemetry &telemetry;
    Windows::OpenScene openScene;
    const Screens &screens;
    SessionWatch *session = nullptr;
    shell::AcknowledgementsSource &acknowledgements;
    UpdateChecks *updates = nullptr;
};

// Registers the General, Dictation, Model and Privacy pages with `view`, each made anew when its
// pane is chosen; General's "Show" of the welcome tour presents the tour.
void registerSettingsPages(SettingsView &view, const SettingsPageServices &services);

} // namespace ravlo::settings
