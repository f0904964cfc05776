#pragma once

#include "PrecisionReport.h"

#include <core/state/Settings.h>
#include <engine/protocol/Param.h>
#include <ui/widgets/controls/PillOptions.h>

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ravlo {
class AppState;
}

namespace ravlo::ui {
class PillMenu;
}

namespace ravlo::settings {

class KeptResult;
class MemoryBar;
class SettingsAction;
class SettingsSection;
class StorageSection;
class WaitingLine;

// The content of the main window's Model page (the window puts the page's title above it): a
// column of items 28 apart as seen.
//
//   - "Memory": how long the speech model may sit idle before it is put to rest, plugged in
//     and on battery (settings().idleSecondsPluggedIn and idleSecondsOnBattery, seven choices,
//     "Never" standing for 14400 s), and, while a model is loaded (the engine's status says
//     its model is resident, or the in-process one is), "Rest it now", which calls
//     AppState::releaseModel().
//   - Once the engine's memory report ("precision") has come: "This computer" with the
//     MemoryBar, "How often you correct it" with the KeptResult and the StorageSection. Until
//     then "Reading memory…" by a breathing orb, in a frame at least 300 high, stands in their
//     place, so the card and the section send nothing before a report.
//
// Each time the page comes on screen it sends "precision"; a usable reply replaces the report,
// a failed or unusable one keeps what is shown. Each change of either rest time (never the first
// showing) pushes both, plugged-in first, through the state's ordered settings pushes, so the
// engine ends with the values the menus show. A reply arriving after the page is gone touches
// nothing. `state` must outlive the page. GUI thread only.
class ModelSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 28;
    static constexpr int kPlaceholderHeight = 300;
    static constexpr int kNeverS = 14400; // "Never": four hours

    // The rest-time choices, in order: label and seconds.
    static const QList<ui::PillChoice> &restTimes();
    // The settings push that carries the rest times: {"lifecycle": {"idle_seconds_plugged_in":
    // pluggedInS, "idle_seconds_on_battery": onBatteryS}}, both JSON integers.
    static Param::Object restTimesConfig(int pluggedInS, int onBatteryS);

    // `shippedModelGb`: the in-process model's footprint (ShippedModel::memoryGb()), named in the
    // help texts and, in a build that transcribes in the application, RAVLO's memory figure.
    ModelSettingsView(AppState &state, double shippedModelGb, QWidget *parent = nullptr);

    // Sends "precision" and shows its report when it is usable.
    void load();

    const std::optional<PrecisionReport> &report() const { return report_; }
    // RAVLO's memory figure for the report shown (0 without one).
    double ravloGb() const;

    // What is shown now.
    SettingsSection *memorySection() const { return memory_; }
    ui::PillMenu *pluggedInMenu() const { return pluggedIn_; }
    ui::PillMenu *onBatteryMenu() const { return onBattery_; }
    SettingsAction *restNowRow() const { return restNow_; }
    bool showsRestNow() const;
    WaitingLine *placeholder() const { return placeholder_; }
    bool showsPlaceholder() const;
    // Null until a report has come.
    MemoryBar *memoryBar() const { return memoryBar_; }
    KeptResult *keptResult() const { return kept_; }
    StorageSection *storageSection() const { return storage_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    SettingsSection *makeMemorySection();
    ui::PillMenu *makeRestMenu(int Settings::*field);
    void followSettings();
    void showResidency();
    void showReport();
    void addReportItems();

    AppState &state_;
    const double shippedModelGb_;
    std::optional<PrecisionReport> report_;
    int pushedPluggedIn_;
    int pushedOnBattery_;
    QVBoxLayout *column_;
    SettingsSection *memory_ = nullptr;
    ui::PillMenu *pluggedIn_ = nullptr;
    ui::PillMenu *onBattery_ = nullptr;
    QWidget *restNowSlot_ = nullptr;
    SettingsAction *restNow_ = nullptr;
    QWidget *placeholderFrame_ = nullptr;
    WaitingLine *placeholder_ = nullptr;
    MemoryBar *memoryBar_ = nullptr;
    KeptResult *kept_ = nullptr;
    StorageSection *storage_ = nullptr;
};

} // namespace ravlo::settings
