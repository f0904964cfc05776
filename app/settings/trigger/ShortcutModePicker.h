#pragma once

#include "core/keys/Trigger.h"

#include <ui/widgets/controls/PillOptions.h>

#include <QList>
#include <QWidget>

namespace ravlo {
class AppState;
}

namespace ravlo::ui {
class PillPicker;
}

namespace ravlo::settings {

// The gesture of the current trigger (AppState::settings().trigger): a pill picker named
// "Gesture" whose options follow the trigger's input: "Hold" and "Tap twice" for a single
// modifier key, "Hold" and "Toggle" for a key combination. Choosing one writes the trigger's
// mode (the mode the input allows, see Trigger::allowed) and keeps its input.
class ShortcutModePicker : public QWidget {
    Q_OBJECT
public:
    // `state` must outlive the picker; its settings are followed.
    explicit ShortcutModePicker(AppState &state, QWidget *parent = nullptr);

    // The options of `input`, in order, each valued with its Trigger::Mode (as int).
    static QList<ui::PillChoice> options(const Trigger::Input &input);

    ui::PillPicker *picker() const { return picker_; }

    QSize sizeHint() const override;

private:
    void follow();
    void choose(const QVariant &value);

    AppState &state_;
    ui::PillPicker *picker_ = nullptr;
    bool forCombination_ = false; // the options shown are those of a key combination
};

} // namespace ravlo::settings
