#pragma once

#include <QMessageBox>

class QPushButton;

namespace ravlo::settings {

// The alert that confirms a sign-out: the heading "Sign out of RAVLO?", the message "Nothing on
// this computer is deleted." and two buttons, "Cancel" (the alert's cancel and default button,
// also chosen by Escape) and "Sign out", destructive (its caption in the danger colour). Either
// closes it; clickedButton() then tells which. Dressed in the pane's alert look (AlertLook), the
// product's name as its window title; texts are plain text. It does nothing itself: its owner
// reads the answer when it finishes. Shown with open(), window-modal, it never blocks.
class SignOutAlert : public QMessageBox {
    Q_OBJECT
public:
    explicit SignOutAlert(QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *signOutButton() const { return signOut_; }

private:
    QPushButton *cancel_;
    QPushButton *signOut_;
};

} // namespace ravlo::settings
