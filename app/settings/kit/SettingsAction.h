#pragma once

#include "SettingsRow.h"

namespace ravlo::ui {
class TonalButton;
}

namespace ravlo::settings {

// The role a row's action has. Only the destructive role changes the look (the tonal button's
// destructive colour); the button itself is given no role.
enum class ActionRole { None, Cancel, Destructive };

// A settings row whose control is a tonal button captioned `actionLabel`; clicking it emits
// triggered(). A disabled action is faded to 0.45 and deaf to the pointer (no click, no hover);
// its title and help stay at full strength.
class SettingsAction : public SettingsRow {
    Q_OBJECT
public:
    SettingsAction(const QString &symbol, ui::ColorPair tint, const QString &title, const std::optional<QString> &help,
                   const QString &actionLabel, ActionRole role, bool enabled, QWidget *parent = nullptr);

    ui::TonalButton *button() const { return button_; }
    ActionRole role() const { return role_; }
    bool isActionEnabled() const { return enabled_; }
    void setActionEnabled(bool enabled);

signals:
    void triggered();

private:
    ui::TonalButton *button_;
    ActionRole role_;
    bool enabled_ = true;
};

} // namespace ravlo::settings
