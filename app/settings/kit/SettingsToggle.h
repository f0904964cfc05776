#pragma once

#include <ui/widgets/controls/CalmSwitch.h>

namespace ravlo::settings {

// The switch of a settings row, bound to one on/off value: a click writes the new value at once
// (changed()), and the owner shows a value changed elsewhere with setOn(). It has no visible
// label of its own: the row's title is its label, given as its accessible name.
class SettingsToggle : public ui::CalmSwitch {
    Q_OBJECT
public:
    explicit SettingsToggle(bool on, const QString &label = {}, QWidget *parent = nullptr);

signals:
    void changed(bool on);
};

} // namespace ravlo::settings
