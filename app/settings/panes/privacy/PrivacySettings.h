#pragma once

#include <base/Edition.h>
#include <shell/acknowledgements/AcknowledgementsView.h>

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace ravlo {
class AppState;
class Launcher;
class Preferences;
} // namespace ravlo

namespace ravlo::shell {
class AcknowledgementsSource;
class PageStack;
} // namespace ravlo::shell

namespace ravlo::ui {
class PillMenu;
}

namespace ravlo::settings {

class SettingsAction;
class SettingsRow;
class SettingsToggle;

// The Privacy page of the main window (the window gives it its title and subtitle): whether
// recordings are kept and for how long, deleting them all at once, the diagnostics switch (or,
// in the enterprise edition, the statement that nothing is measured), what is never captured,
// and the acknowledgements sheet.
//
// The switches write the state's settings record and follow its changes. The retention period
// is kept in the preferences (PreferenceKey::retentionDays, 90 days at first) and shown again
// whenever the page is built; each change of it is stored and pushed to the engine as
// "config_set" {"storage": {"retention_days": N}} through the state's ordered pushes (3650 days
// means never). "Delete" sends "prune_audio" at once, without a confirmation, and a success
// shows how many recordings went; a failure is silent. "Open" shows the acknowledgements sheet,
// window-modal over the window the page is in. A reply after the page is gone touches nothing.
// GUI thread only; `state`, `acknowledgements` and `launcher` outlive the page.
class PrivacySettings : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTimeoutS = 120;
    static constexpr int kDefaultRetentionDays = 90;
    static constexpr int kNeverDays = 3650;

    PrivacySettings(AppState &state, shell::AcknowledgementsSource &acknowledgements, Launcher &launcher,
                    Edition::Kind edition, QWidget *parent = nullptr);

    // The retention period in the preferences: the stored number of days when it is one of the
    // menu's choices, else 90.
    static int storedRetentionDays(const Preferences &preferences);

    // The menu's selection, in days.
    int retentionDays() const { return retentionDays_; }
    // Chooses a retention period: stored and pushed to the engine when it differs from the one
    // shown.
    void setRetentionDays(int days);
    // Number of recordings removed by the last successful deletion; none before one.
    const std::optional<qint64> &pruned() const { return pruned_; }
    // Asks the engine to delete every recording. The future finishes once the answer is
    // applied (it is cancelled when the page goes first).
    QFuture<void> deleteRecordings();
    // Shows the acknowledgements sheet.
    void openAcknowledgements();

    SettingsToggle *keepToggle() const { return keep_; }
    ui::PillMenu *retentionMenu() const { return retentionMenu_; }
    SettingsAction *deleteRow() const { return deleteRow_; }
    // The diagnostics row: with the switch, or (enterprise) without a control.
    SettingsRow *diagnosticsRow() const { return diagnosticsRow_; }
    // Null in the enterprise edition.
    SettingsToggle *diagnosticsToggle() const { return diagnostics_; }
    SettingsAction *acknowledgementsRow() const { return acknowledgementsRow_; }
    // The sheet while it is up, else null.
    shell::AcknowledgementsView *acknowledgementsSheet() const { return sheet_; }

    // "Delete all recordings now", or "Deleted N recordings" after a deletion.
    static QString deleteTitle(const std::optional<qint64> &pruned);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QWidget *makeOnThisDevice();
    QWidget *makeDiagnostics(Edition::Kind edition);
    QWidget *makeNeverCaptured();
    QWidget *makeBuiltOn();
    void showSettings();

    AppState &state_;
    shell::AcknowledgementsSource &acknowledgements_;
    Launcher &launcher_;
    int retentionDays_;
    std::optional<qint64> pruned_;
    shell::PageStack *page_;
    SettingsToggle *keep_ = nullptr;
    ui::PillMenu *retentionMenu_ = nullptr;
    SettingsAction *deleteRow_ = nullptr;
    SettingsRow *diagnosticsRow_ = nullptr;
    SettingsToggle *diagnostics_ = nullptr;
    SettingsAction *acknowledgementsRow_ = nullptr;
    QPointer<shell::AcknowledgementsView> sheet_;
};

} // namespace ravlo::settings
