/*
 * Applies a requested toggle to the switch before reporting it, so listeners of changed() already
 * see the new state.
 */
#include "SettingsToggle.h"

namespace ravlo::settings {

SettingsToggle::SettingsToggle(bool on, const QString &label, QWidget *parent) : ui::CalmSwitch(parent)
{
    setOn(on);
    setAccessibleName(label);
    connect(this, &ui::Switch::toggleRequested, this, [this](bool wanted) {
        setOn(wanted, true);
        emit changed(wanted);
    });
}

} // namespace ravlo::settings
