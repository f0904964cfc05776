#pragma once

#include <engine/protocol/Param.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ravlo {
class AppState;
}

namespace ravlo::settings {

class SettingsAction;
class SettingsSection;
class SettingsToggle;

// The Model page's "Storage" section: the disk space that unused models take, freeing it, and the
// switch that lets the engine remove unused models by itself (settings().removeUnusedModels).
//
// In a build that transcribes in the application, while nothing can be freed (0.01 GB or less)
// and nothing has been freed, the section is not shown at all: an empty item 0 high stands in
// its place. Otherwise the section shows the switch row and, once more than 0.01 GB can be
// freed or something has been freed, the action row under it: "%.2f GB can be freed", or
// "Freed %.2f GB" after a prune that said so, with "Free now" ("Working…" and the help
// "Removing…" while a prune runs; a press then does nothing).
//
// Requests: "storage" each time the section or its stand-in comes on screen and after every
// prune; "prune_models" {"confirm": true} from "Free now", asking the user nothing first; and a
// settings push {"storage": {"remove_unused_models": …}} through the state's ordered pushes for
// each change of the switch's setting (never for the first showing). Failures are silent: a
// failed "storage" keeps the figure, a failed prune forgets what was freed and still reloads.
// A reply arriving after the section is gone touches nothing. `state` must outlive the section.
// GUI thread only.
class StorageSection : public QWidget {
    Q_OBJECT
public:
    static constexpr char kStorageCommand[] = "storage";
    static constexpr char kPruneCommand[] = "prune_models";
    static constexpr double kFreeableFrom = 0.01; // GB: more than this can be freed

    // The settings push that carries the remove-unused choice: {"storage":
    // {"remove_unused_models": removeUnused}}.
    static Param::Object removeUnusedConfig(bool removeUnused);

    explicit StorageSection(AppState &state, QWidget *parent = nullptr);

    // Reads the reclaimable space ("storage"); `done` runs when the reply has been applied
    // (or dropped), unless the section is gone.
    void load(std::function<void()> done = {});
    // "Free now": nothing while a prune runs; otherwise busy, "prune_models", the reload, not busy.
    void prune();

    double reclaimable() const { return reclaimable_; }
    bool isBusy() const { return busy_; }
    const std::optional<double> &freed() const { return freed_; }

    // Whether the stand-in is shown in place of the section.
    bool showsPlaceholder() const;
    SettingsSection *section() const { return section_; }
    SettingsToggle *toggle() const { return toggle_; }
    // The action row, or null while it is not shown.
    SettingsAction *actionRow() const { return action_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followSettings();
    void showState();
    void showAction();
    QString actionTitle() const;

    AppState &state_;
    double reclaimable_ = 0;
    bool busy_ = false;
    std::optional<double> freed_;
    bool removeUnused_;
    QWidget *placeholder_;
    SettingsSection *section_;
    SettingsToggle *toggle_;
    QWidget *actionSlot_;
    SettingsAction *action_ = nullptr;
};

} // namespace ravlo::settings
