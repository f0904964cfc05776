#pragma once

#include <core/state/AccountState.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::account {
class AccountGate;
class Notice;
} // namespace ravlo::account

namespace ravlo::shell {
class PageStack;
}

namespace ravlo::settings {

class PasswordAlert;
class SettingsAction;
class SignOutAlert;

// The Account pane of the main window (the window gives it its title and subtitle): whether the
// user is signed in and with which address, the sign-out after a confirmation, and the change of
// the account's password through an alert with two secure fields. Every account operation is the
// account model's (AccountGate): the pane shows three of its members and starts three of its
// flows; it has no sign-in form, sends no analytics and writes no preferences.
//
// The section "Sign-in" holds two rows, which follow the gate at each of its changes:
//
//     gate           account row's help    "Sign out"   "Change"
//     checking       "Checking…"           disabled     disabled
//     signed out     "Not signed in"       disabled     disabled
//     signed in      the account's address enabled      enabled unless the gate is working
//
// The account row is titled "Signed in" in every state; while the signed-in account's address is
// not known (it is being read after the launch check), the row has no help line. "Sign out" raises
// the sign-out alert (SignOutAlert), whose "Sign out" starts the gate's sign-out; "Change" raises
// the password alert (PasswordAlert), whose "Change" hands the "New password" text to the gate's
// password change when the two texts are the same, and otherwise has the gate report the
// mismatch. The pane checks neither length nor content: the gate turns a refusal into its
// sentence. The flows are not kept: they finish on the gate, also after the pane is gone.
//
// Under the section, the outcome of the last account step: the gate's problem in a notice of the
// danger tone, else its confirmation in the mint tone; no notice while both are empty.
//
// The alerts belong to the pane; each is window-modal over the pane's window while it is up, and
// opened without blocking. GUI thread only; `gate` outlives the pane.
class AccountSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSectionSpacing = 28;

    explicit AccountSettings(account::AccountGate &gate, QWidget *parent = nullptr);

    // The account row's help line for a state and address; none while signed in to an account
    // whose address is not known.
    static std::optional<QString> accountHelp(AccountState::State state, const QString &email);

    SettingsAction *accountRow() const { return accountRow_; }
    SettingsAction *passwordRow() const { return passwordRow_; }
    // The outcome's notice (hidden while there is none).
    account::Notice *notice() const { return notice_; }

    // Raises the sign-out alert (the account row's action).
    void confirmSignOut();
    // Raises the password alert (the password row's action).
    void askForNewPassword();
    bool isConfirmingSignOut() const { return confirmingSignOut_; }
    bool isChangingPassword() const { return changingPassword_; }
    SignOutAlert *signOutAlert() const { return signOutAlert_; }
    PasswordAlert *passwordAlert() const { return passwordAlert_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QWidget *makeSignInSection();
    void makeAlerts();
    // Shows the gate's state, address and work in the rows.
    void showAccount();
    // Shows the gate's problem or confirmation in the notice.
    void showOutcome();
    void passwordChosen(const QString &newPassword, bool confirmed);

    account::AccountGate &gate_;
    shell::PageStack *page_;
    SettingsAction *accountRow_ = nullptr;
    SettingsAction *passwordRow_ = nullptr;
    account::Notice *notice_ = nullptr;
    SignOutAlert *signOutAlert_ = nullptr;
    PasswordAlert *passwordAlert_ = nullptr;
    bool confirmingSignOut_ = false;
    bool changingPassword_ = false;
};

} // namespace ravlo::settings
