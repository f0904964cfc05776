/*
 * Asks the sign-out question with two buttons and reports only the confirmed answer; it closes
 * before it emits, so a slot connected to signOutChosen() finds the alert already gone.
 */
#include "SignOutAlert.h"

#include <QPushButton>

namespace ravlo::settings {

SignOutAlert::SignOutAlert(QWidget *parent)
    : PaneAlert(QStringLiteral("Sign out of RAVLO?"), QStringLiteral("Nothing on this computer is deleted."), parent),
      cancel_(addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)),
      signOut_(addButton(QStringLiteral("Sign out"), QDialogButtonBox::DestructiveRole))
{
    cancel_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &SignOutAlert::reject);
    connect(signOut_, &QPushButton::clicked, this, [this] {
        accept();
        emit signOutChosen();
    });
}

} // namespace ravlo::settings
