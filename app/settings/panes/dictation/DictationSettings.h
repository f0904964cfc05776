#pragma once

#include "VoiceStatus.h"

#include <QFuture>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace ravlo {
class AppState;
struct Settings;
} // namespace ravlo

namespace ravlo::shell {
class PageStack;
}

namespace ravlo::ui {
class PillMenu;
}

namespace ravlo::settings {

class SettingsAction;
class SettingsRow;
class SettingsSection;
class SettingsToggle;

// The Dictation page of the main window (the window gives it its title and subtitle): how text
// is inserted, the behaviour and learning switches, and the engine's voice check.
//
// The method menu and the first four switches read and write the state's settings record (and
// the browser switch AppState::readBrowserFields) and follow their changes at once. The voice
// check lives in the engine: the page reads it with "speaker_status" the first time it is shown,
// switches it with a "config_set" push (through the state's ordered pushes) followed by a new
// read, and forgets the learned voice, after a window-modal confirmation, with "speaker_reset"
// followed by a new read. Every engine failure is silent: the page keeps the last status read,
// and without one the switch shows on. A reply that comes after the page is gone touches
// nothing. GUI thread only; `state` outlives the page.
class DictationSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTimeoutS = 120;

    explicit DictationSettings(AppState &state, QWidget *parent = nullptr);

    // The voice status last read from the engine; none before the first successful read.
    const std::optional<VoiceStatus> &voice() const { return voice_; }

    // Reads the voice status from the engine; `voice` changes only on success. The future
    // finishes once the answer is applied (it is cancelled when the page goes first).
    QFuture<void> loadVoice();
    // Switches the engine's voice check: the switch moves at once (when a status is known), the
    // push goes out, and the status is read again whatever its answer.
    void setVoiceCheck(bool on);
    // Forgets the learned voice ("speaker_reset"), then reads the status again.
    void forgetVoice();

    ui::PillMenu *methodMenu() const { return methodMenu_; }
    SettingsRow *methodRow() const { return methodRow_; }
    SettingsToggle *autoStopToggle() const { return autoStop_; }
    SettingsToggle *voiceCommandsToggle() const { return voiceCommands_; }
    SettingsToggle *learnToggle() const { return learn_; }
    SettingsToggle *browserToggle() const { return browser_; }
    SettingsRow *voiceRow() const { return voiceRow_; }
    SettingsToggle *voiceToggle() const { return voiceToggle_; }
    // Shown only while the engine holds a learned voice.
    SettingsAction *forgetRow() const { return forgetRow_; }
    // The "Forget your voice?" confirmation while it is up, else null.
    QMessageBox *forgetConfirmation() const { return confirmation_; }

    // The method's help for each strategy.
    static QString methodHelp(const Settings &settings);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    SettingsSection *makeInserting();
    SettingsSection *makeBehaviour();
    SettingsSection *makeLearning();
    SettingsSection *makeVoice();
    SettingsToggle *settingToggle(bool Settings::*field, const QString &label);
    void showSettings();
    void showVoice();
    void confirmForget();

    AppState &state_;
    std::optional<VoiceStatus> voice_;
    bool loaded_ = false; // the first showing has asked for the status
    shell::PageStack *page_;
    ui::PillMenu *methodMenu_ = nullptr;
    SettingsRow *methodRow_ = nullptr;
    SettingsToggle *autoStop_ = nullptr;
    SettingsToggle *voiceCommands_ = nullptr;
    SettingsToggle *learn_ = nullptr;
    SettingsToggle *browser_ = nullptr;
    SettingsSection *voiceSection_ = nullptr;
    SettingsRow *voiceRow_ = nullptr;
    SettingsToggle *voiceToggle_ = nullptr;
    QWidget *forgetDivider_ = nullptr;
    SettingsAction *forgetRow_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace ravlo::settings
