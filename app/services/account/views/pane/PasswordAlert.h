#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace ravlo::ui {
class TextBlock;
class WellField;
} // namespace ravlo::ui

namespace ravlo::settings {

// The alert that asks for a new password: the heading "Change password", the message "At least
// 8 characters. You stay signed in on this computer; anywhere else signs in again.", two secure
// fields in the well look ("New password", "Confirm"; their text never shows), and the buttons
// "Cancel" (also chosen by Escape or by closing the window) and "Change" (the default, chosen
// by Return). Dressed in the pane's alert look (AlertLook), the product's name as its window
// title; every text is plain text.
//
// Both buttons empty both fields and close the alert, so that it always opens empty. "Change"
// first takes the "New password" text and whether it equals the "Confirm" text (sameText), and
// emits changeChosen() once the fields are empty. The alert checks neither length nor content:
// what to do with the answer is its owner's. Shown with open(), window-modal, it never blocks.
class PasswordAlert : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;

    explicit PasswordAlert(QWidget *parent = nullptr);

    // Whether the two texts are the same under Unicode canonical equivalence (both in
    // normalisation form C): a letter written precomposed equals it written as its base letter
    // and a combining mark. Nothing is trimmed and case matters.
    static bool sameText(const QString &a, const QString &b);

    QString heading() const;
    QString message() const;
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

    ui::TextBlock *heading_;
    ui::TextBlock *message_;
    ui::WellField *newPassword_;
    ui::WellField *confirm_;
    QPushButton *cancel_;
    QPushButton *change_;
};

} // namespace ravlo::settings
