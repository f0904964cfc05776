/*
 * Gives the settings view a factory for the account page; the lambda holds the gate by reference,
 * not a copy.
 */
#include "AccountPane.h"

#include "AccountSettings.h"

#include <core/state/Pane.h>
#include <settings/window/SettingsView.h>

#include <memory>

namespace ravlo::settings {

void registerAccountPane(SettingsView &view, account::AccountGate &gate)
{
    view.registerPage(Pane::account,
                      [&gate](QWidget *parent) { return std::make_unique<AccountSettings>(gate, parent); });
}

} // namespace ravlo::settings
