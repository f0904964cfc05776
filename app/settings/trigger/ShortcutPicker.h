#pragma once

#include "ShortcutRecorder.h"

#include <QWidget>

namespace ravlo {
class AppState;
}

namespace ravlo::ui {
class BlurFadeTransition;
}

namespace ravlo::settings {

class RecordingField;
class ShortcutMenuButton;
class ShortcutModePicker;
class ShortcutProblem;

// The control with which the user chooses the dictation trigger: the menu button with the
// current trigger (ShortcutMenuButton), or the recording field while the recorder records; the
// gesture picker under it (only with `showsMode`, and not while recording); and the problem
// line (ShortcutProblem). A column 8 apart, aligned trailing when `compact`, leading otherwise.
//
// Every choice ends in one write, of AppState::settings().trigger: a preset as it is (the
// refusal line cleared first), a recorded key combination as a toggle trigger and a recorded
// modifier key as a hold trigger. The state object saves the record and hands the trigger to
// the hot keys. The picker stops recording when it is hidden (its page left, its window
// closed), so the hot keys never stay suspended. The part that comes in when recording starts
// or ends fades in along Motion::snappy.
class ShortcutPicker : public QWidget {
    Q_OBJECT
public:
    // `state` must outlive the picker.
    ShortcutPicker(AppState &state, bool compact, bool showsMode, QWidget *parent = nullptr);
    ~ShortcutPicker() override;

    bool compact() const { return compact_; }
    bool showsMode() const { return showsMode_; }
    ShortcutRecorder &recorder() { return *recorder_; }
    ShortcutMenuButton *menuButton() const { return menuButton_; }
    RecordingField *recordingField() const { return recordingField_; }
    // Null without `showsMode`.
    ShortcutModePicker *modePicker() const { return modePicker_; }
    ShortcutProblem *problemLine() const { return problem_; }

    // The menu's actions: choose a preset, record a new shortcut.
    void choosePreset(const Trigger &preset);
    void startRecording();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeRow();
    void followRecording();
    void followSettings();
    void writeTrigger(const Trigger &trigger);

    AppState &state_;
    const bool compact_;
    const bool showsMode_;
    ShortcutRecorder *recorder_;
    ShortcutMenuButton *menuButton_;
    RecordingField *recordingField_;
    ShortcutModePicker *modePicker_ = nullptr;
    ShortcutProblem *problem_;
    ui::BlurFadeTransition *menuFade_ = nullptr;
    ui::BlurFadeTransition *fieldFade_ = nullptr;
};

} // namespace ravlo::settings
