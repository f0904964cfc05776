/*
 * Joins the menu button, the key recorder, the mode picker and the problem line into one control
 * over the application state. A preset or a recorded key goes through writeTrigger() into the
 * settings, and settingsChanged then brings the new trigger back to the menu button. The
 * recorder's own signals drive the rest: isRecordingChanged swaps the button and the recording
 * field, and problemChanged updates the problem line.
 */
#include "ShortcutPicker.h"

#include "RecordingField.h"
#include "ShortcutMenuButton.h"
#include "ShortcutModePicker.h"
#include "ShortcutProblem.h"

#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"

#include <ui/motion/Motion.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <variant>

namespace ravlo::settings {
namespace {

constexpr int kPickerSpacing = 8;

} // namespace

ShortcutPicker::ShortcutPicker(AppState &state, bool compact, bool showsMode, QWidget *parent)
    : QWidget(parent), state_(state), compact_(compact), showsMode_(showsMode),
      recorder_(new ShortcutRecorder(state.keys(), this)),
      menuButton_(new ShortcutMenuButton(state.settings().trigger, this)), recordingField_(new RecordingField(this)),
      problem_(new ShortcutProblem(state.hotkeys(), QString(), compact, this))
{
    const Qt::Alignment side = compact_ ? Qt::AlignRight : Qt::AlignLeft;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPickerSpacing);
    column->addWidget(makeRow(), 0, side);
    // The starting states match an idle recorder, button shown and field not, because
    // followRecording() runs only when recording changes.
    menuFade_ = new ui::BlurFadeTransition(menuButton_, true, ui::Motion::snappy);
    fieldFade_ = new ui::BlurFadeTransition(recordingField_, false, ui::Motion::snappy);
    if (showsMode_) {
        modePicker_ = new ShortcutModePicker(state_, this);
        column->addWidget(modePicker_, 0, side);
    }
    column->addWidget(problem_, 0, side);

    connect(menuButton_, &ShortcutMenuButton::presetChosen, this, &ShortcutPicker::choosePreset);
    connect(menuButton_, &ShortcutMenuButton::recordRequested, this, &ShortcutPicker::startRecording);
    // Cancel goes straight to the recorder; the row swaps back through isRecordingChanged, just as
    // after a recorded key.
    connect(recordingField_, &RecordingField::cancelled, recorder_, &ShortcutRecorder::stop);
    connect(recorder_, &ShortcutRecorder::isRecordingChanged, this, &ShortcutPicker::followRecording);
    connect(recorder_, &ShortcutRecorder::problemChanged, this,
            [this] { problem_->setRecorded(recorder_->problem()); });
    connect(&state_, &AppState::settingsChanged, this, &ShortcutPicker::followSettings);
}

ShortcutPicker::~ShortcutPicker()
{
    // The recorder is a child, deleted by the base class's destructor when this part of the object
    // is already gone. Stopping it here lets followRecording() run while the fades and the mode
    // picker still exist.
    recorder_->stop();
}

// The menu button and the recording field side by side, one of them shown at a time.
QWidget *ShortcutPicker::makeRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPickerSpacing);
    menuButton_->setParent(row);
    recordingField_->setParent(row);
    layout->addWidget(menuButton_, 0, Qt::AlignVCenter);
    layout->addWidget(recordingField_, 0, Qt::AlignVCenter);
    return row;
}

void ShortcutPicker::choosePreset(const Trigger &preset)
{
    // A refusal left from an earlier recording would otherwise stay on the problem line, where it
    // takes precedence over a registration problem of the new preset.
    recorder_->clearProblem();
    writeTrigger(preset);
}

// A recorded combination starts as a toggle trigger, a recorded modifier key as a hold trigger.
void ShortcutPicker::startRecording()
{
    // The callback runs once, for an accepted key. A refused one only sets the problem and leaves
    // recording on, so the user can try another.
    recorder_->start(state_.hotkeys(), [this](const Trigger::Input &input) {
        const Trigger::Mode wanted =
            std::holds_alternative<Trigger::Keys>(input) ? Trigger::Mode::toggle : Trigger::Mode::hold;
        writeTrigger(Trigger{input, Trigger::allowed(wanted, input)});
    });
}

void ShortcutPicker::writeTrigger(const Trigger &trigger)
{
    // Starts from a copy of the current record, so the fields other than the trigger are written
    // back unchanged.
    Settings settings = state_.settings();
    settings.trigger = trigger;
    state_.setSettings(settings);
}

void ShortcutPicker::followSettings()
{
    menuButton_->setTrigger(state_.settings().trigger);
}

void ShortcutPicker::followRecording()
{
    const bool recording = recorder_->isRecording();
    // The part that goes leaves at once, so that the row never holds both; the other comes in.
    (recording ? menuFade_ : fieldFade_)->setShown(false, false);
    (recording ? fieldFade_ : menuFade_)->setShown(true);
    // The picker is null without showsMode_. While recording, its gesture would still be that of
    // the old trigger.
    if (modePicker_)
        modePicker_->setVisible(!recording);
}

void ShortcutPicker::hideEvent(QHideEvent *event)
{
    recorder_->stop();
    QWidget::hideEvent(event);
}

} // namespace ravlo::settings
