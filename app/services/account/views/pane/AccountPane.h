#pragma once

namespace ravlo::account {
class AccountGate;
}

namespace ravlo::settings {

class SettingsView;

// Registers the Account pane's page with `view`: an AccountSettings over `gate`, made anew each
// time the pane is chosen. `gate` must outlive the view.
void registerAccountPane(SettingsView &view, account::AccountGate &gate);

} // namespace ravlo::settings
