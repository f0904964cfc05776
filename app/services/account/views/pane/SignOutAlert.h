#pragma once

#include "PaneAlert.h"

namespace ravlo::settings {

// The alert that confirms a sign-out (the pane's alert look, PaneAlert): the heading "Sign out
// of RAVLO?", the message "Nothing on this computer is deleted." and two buttons, "Cancel" (the
// default, also chosen by Escape or by closing the window) and "Sign out", destructive (its
// caption in the danger colour). Either closes it; "Sign out" then emits signOutChosen(). The
// alert does nothing itself: signing out is its owner's.
class SignOutAlert : public PaneAlert {
    Q_OBJECT
public:
    explicit SignOutAlert(QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *signOutButton() const { return signOut_; }

signals:
    void signOutChosen();

private:
    QPushButton *cancel_;
    QPushButton *signOut_;
};

} // namespace ravlo::settings
