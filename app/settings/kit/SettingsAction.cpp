/*
 * Puts a tonal button into a settings row, passes its click on as the row's own signal and
 * switches the button's state and fade together.
 */
#include "SettingsAction.h"

#include <ui/widgets/buttons/TonalButton.h>

#include <QGraphicsOpacityEffect>

namespace ravlo::settings {

namespace {
constexpr double kDisabledOpacity = 0.45;
} // namespace

// The button is made inside the base class call and read back through control(), so the cast holds
// as long as that argument is a TonalButton.
SettingsAction::SettingsAction(const QString &symbol, ui::ColorPair tint, const QString &title,
                               const std::optional<QString> &help, const QString &actionLabel, ActionRole role,
                               bool enabled, QWidget *parent)
    : SettingsRow(symbol, tint, title, help, new ui::TonalButton(actionLabel, role == ActionRole::Destructive), parent),
      button_(static_cast<ui::TonalButton *>(control())), role_(role)
{
    connect(button_, &QAbstractButton::clicked, this, &SettingsAction::triggered);
    setActionEnabled(enabled);
}

void SettingsAction::setActionEnabled(bool enabled)
{
    enabled_ = enabled;
    button_->setEnabled(enabled);
    // Deaf to the pointer altogether: no hover fill either.
    button_->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    // A widget deletes its old effect when another is set, so nullptr also frees the fade.
    if (enabled) {
        button_->setGraphicsEffect(nullptr);
    } else {
        auto *fade = new QGraphicsOpacityEffect(button_);
        fade->setOpacity(kDisabledOpacity);
        button_->setGraphicsEffect(fade);
    }
}

} // namespace ravlo::settings
