#pragma once

#include "PaneAlert.h"

namespace ravlo::ui {
class WellField;
}

namespace ravlo::settings {

// The alert that asks for a new password (the pane's alert look, PaneAlert): the heading
// "Change password", the message "At least 8 characters. You stay signed in on this computer;
// anywhere else signs in again.", two secure fields in the well look ("New password", "Confirm";
// their text never shows), and the buttons "Cancel" (also chosen by Escape or by closing the
// window) and "Change" (the default, chosen by Return).
//
// Both buttons empty both fields and close the alert, so that it always opens empty. "Change"
// first takes the "New password" text and whether it equals the "Confirm" text (sameText), and
// emits changeChosen() once the fields are empty and the alert is closed. The alert checks neither
// length nor content: what to do with the answer is its owner's.
class PasswordAlert : public PaneAlert {
    Q_OBJECT
public:
    explicit PasswordAlert(QWidget *parent = nullptr);

    // Whether the two texts are the same under Unicode canonical equivalence (both in
    // normalisation form C): a letter written precomposed equals it written as its base letter
    // and a combining mark. Nothing is trimmed and case matters.
    static bool sameText(const QString &a, const QString &b);

    ui::WellField *newPasswordField() const { return newPassword_; }
    ui::WellField *confirmField() const { return confirm_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *changeButton() const { return change_; }

    // Empties both fields, then closes: "Cancel", Escape and the window's close button.
    void reject() override;

signals:
    // "Change" was chosen: the "New password" text exactly as typed, and whether the "Confirm"
    // text is the same (sameText).
    void changeChosen(const QString &newPassword, bool confirmed);

private:
    void change();
    void empty();

    ui::WellField *newPassword_;
    ui::WellField *confirm_;
    QPushButton *cancel_;
    QPushButton *change_;
};

} // namespace ravlo::settings
