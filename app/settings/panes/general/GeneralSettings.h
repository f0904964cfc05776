#pragma once

#include <base/BundleInfo.h>
#include <core/keys/GlobeKey.h>
#include <core/keys/Trigger.h>
#include <core/state/Settings.h>
#include <core/state/Windows.h>
#include <shell/panes/page/PageStack.h>
#include <ui/tokens/ColorPair.h>

#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ravlo {
class AppState;
class Launcher;
class Telemetry;
class UpdateChecks;
} // namespace ravlo

namespace ravlo::settings {

class SettingsRow;
class SettingsSection;
class SettingsToggle;

// The General settings page: how the user starts RAVLO and how it answers. The main window's
// frame shows it under the header "General" and builds it afresh each time the pane is selected.
//
// Six sections, 28 apart as seen, each a SettingsSection with a RowDivider between its rows:
// "Shortcut" (the trigger, its gesture, and the Escape key that discards), "Feedback" (the
// floating indicator and the sounds), "Startup" (the taskbar entry and launch at login),
// "Updates" (the updater's daily check, and a check now beside the product name and version),
// "Help" (the welcome tour, the Commands and Your words panes, the support e-mail) and "Reset"
// (every setting back to its default, after an alert). A page given no updater has no "Updates"
// section. The page spans its cards' shadow room on its sides, as a SettingsSection does: its
// cards stand ui::Card::shadowMargins() inside its left and right edges.
//
// The switches and the help under "Start dictation with" follow `state`'s settings as they
// change. Each switch writes its field of the settings record, except "Launch at login", which
// shows the login item (LoginItem): it starts from the state last known in this run, else from
// the record's launchAtLogin, is read again each time the page comes on screen, and a flip
// changes the login item, then shows the state read back (a refused change springs back) and
// copies it into launchAtLogin. A reset changes neither the switch nor the login item.
//
// "Check automatically" shows the updater's own flag, which no settings record holds: it is read
// when the page is made, each time it comes on screen and at each change of the settings, and a
// flip writes it to the updater. "Check now" hands the check to the updater, which shows its
// outcome, errors included, itself.
//
// The two controls of the trigger come from the slots given, else they are the compact trigger
// picker and its gesture picker; a slot that makes nothing leaves an empty control of a row's
// control height.
//
// "Reset" raises the alert "Reset all settings?" (a window-modal QMessageBox, resetAlert()):
// "Cancel" changes nothing; "Reset" puts the settings back to their defaults
// (AppState::resetSettings()) and then pushes the defaults of the engine's own copies to it, the
// rest times and the removal of unused models, as two "config_set" requests, so the engine does
// not keep the values the reset replaced.
//
// `state`, `launcher`, `telemetry` and `updates` must outlive the page. GUI thread only.
class GeneralSettings : public shell::PageStack {
    Q_OBJECT
public:
    static constexpr int kSectionSpacing = 28;
    // The height of an empty control slot: the height of a row less its padding.
    static constexpr int kSlotHeight = 26;

    // Makes a row's control; the row takes it over.
    using ControlSlot = std::function<QWidget *(QWidget *parent)>;

    // `openScene` opens a window by its scene name and brings the application to the front
    // ("settings", the main window, after an "Open" of the Help section has chosen the pane).
    // `shortcutPicker` makes the control of "Start dictation with" (the compact trigger picker
    // without its gesture), `modePicker` the control of "Gesture". `info` is the bundle's
    // information list, which holds the support address and the version (Support). `updates` is
    // the updater the "Updates" section shows and asks; none leaves the section out.
    GeneralSettings(AppState &state, Launcher &launcher, Telemetry &telemetry, Windows::OpenScene openScene,
                    ControlSlot shortcutPicker = {}, ControlSlot modePicker = {}, QJsonObject info = BundleInfo::info(),
                    UpdateChecks *updates = nullptr, QWidget *parent = nullptr);
    ~GeneralSettings() override;

    // The help under "Start dictation with" for a trigger and the system's use of the fn key: a
    // warning when the trigger is fn alone and the system uses fn too, else how the gesture goes.
    static QString shortcutHelp(const Trigger &trigger, GlobeKey::Use use);

    // The row titled `title` (the action rows included); null when there is none.
    SettingsRow *row(const QString &title) const;
    // What "Launch at login" shows.
    bool launchesAtLogin() const { return launchesAtLogin_; }
    // Whether the reset alert is up, and the alert while it is.
    bool isConfirmingReset() const { return confirmingReset_; }
    QMessageBox *resetAlert() const { return alert_; }

signals:
    // "Show" of "Welcome tour": the frame presents the tour.
    void tourRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct BoundSwitch {
        SettingsToggle *toggle;
        bool Settings::*field;
    };

    SettingsSection *shortcutSection(const ControlSlot &shortcutPicker, const ControlSlot &modePicker);
    SettingsSection *feedbackSection();
    SettingsSection *startupSection();
    SettingsSection *updatesSection();
    SettingsSection *helpSection();
    SettingsSection *resetSection();
    QWidget *control(const ControlSlot &slot);
    SettingsRow *switchRow(const QString &symbol, ui::ColorPair tint, const QString &title,
                           const std::optional<QString> &help, bool Settings::*field);

    // Shows the settings record: the switches bound to it and the trigger's help.
    void showSettings();
    // Shows the updater's automatic-check flag as it reads now.
    void showUpdateChecks();
    void readLoginItem();
    void changeLoginItem(bool enabled);
    void showLoginItem(bool enabled);
    void showPane(Pane pane);
    void confirmReset();
    void reset();
    void pushEngineDefaults();

    AppState &state_;
    Launcher &launcher_;
    Telemetry &telemetry_;
    UpdateChecks *const updates_;
    Windows::OpenScene openScene_;
    const QJsonObject info_;
    std::vector<BoundSwitch> switches_;
    SettingsRow *shortcutRow_ = nullptr;
    SettingsToggle *loginToggle_ = nullptr;
    SettingsToggle *updateToggle_ = nullptr; // null without an updater
    bool launchesAtLogin_;
    int loginChanges_ = 0; // changes of the login item not answered yet
    bool confirmingReset_ = false;
    QPointer<QMessageBox> alert_;
};

} // namespace ravlo::settings
