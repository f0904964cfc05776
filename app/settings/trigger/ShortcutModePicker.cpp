/*
 * Shows a two-way choice of trigger mode and writes the choice back to the application state. The
 * flow is a loop: choose() stores the new mode, settingsChanged brings follow() round, and
 * follow() selects what the state now holds. The selection therefore comes from the stored
 * settings, not from the click.
 */
#include "ShortcutModePicker.h"

#include "core/state/AppState.h"

#include <ui/widgets/controls/PillPicker.h>

#include <QHBoxLayout>

namespace ravlo::settings {
namespace {

using Mode = Trigger::Mode;

// Modes travel as int so that choose() can read them back with toInt() and setSelection() gets
// values of the same form as the options.
QVariant valueOf(Mode mode)
{
    return QVariant(int(mode));
}

bool isCombination(const Trigger::Input &input)
{
    return std::holds_alternative<Trigger::Keys>(input);
}

} // namespace

ShortcutModePicker::ShortcutModePicker(AppState &state, QWidget *parent) : QWidget(parent), state_(state)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&state_, &AppState::settingsChanged, this, &ShortcutModePicker::follow);
    follow();
}

QList<ui::PillChoice> ShortcutModePicker::options(const Trigger::Input &input)
{
    if (isCombination(input))
        return {{QStringLiteral("Hold"), valueOf(Mode::hold)}, {QStringLiteral("Toggle"), valueOf(Mode::toggle)}};
    return {{QStringLiteral("Hold"), valueOf(Mode::hold)}, {QStringLiteral("Tap twice"), valueOf(Mode::doubleTap)}};
}

QSize ShortcutModePicker::sizeHint() const
{
    // The constructor's call to follow() has already created the picker, so there is one to ask.
    return picker_->sizeHint();
}

// A change of the input's kind brings the other options; any change shows the mode chosen.
void ShortcutModePicker::follow()
{
    const Trigger trigger = state_.settings().trigger;
    const bool combination = isCombination(trigger.input);
    if (!picker_ || combination != forCombination_) {
        // On the first call this deletes null, which does nothing. Later, choose() keeps the input
        // and so its kind, which means that a choice does not by itself delete the picker still
        // emitting it.
        delete picker_;
        forCombination_ = combination;
        picker_ = new ui::PillPicker(options(trigger.input), QStringLiteral("Gesture"), this);
        connect(picker_, &ui::PillSegments::selectionRequested, this, &ShortcutModePicker::choose);
        layout()->addWidget(picker_);
        updateGeometry();
    }
    picker_->setSelection(valueOf(trigger.mode));
}

void ShortcutModePicker::choose(const QVariant &value)
{
    // The whole record is copied and only the mode replaced, so the other settings survive the
    // write.
    Settings settings = state_.settings();
    settings.trigger.mode = Trigger::allowed(Mode(value.toInt()), settings.trigger.input);
    state_.setSettings(settings);
}

} // namespace ravlo::settings
