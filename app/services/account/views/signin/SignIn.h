#pragma once

#include "SignInModel.h"

#include <services/account/Provider.h>

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace ravlo {
class Preferences;
}

namespace ravlo::ui {
class PillPicker;
class TextBlock;
class TextButton;
} // namespace ravlo::ui

namespace ravlo::account {

class AccountGate;
class CalmField;
class DisclosureButton;
class Notice;
class OrDivider;
class ProgressButton;
class Promise;
class ProviderButton;

// The account form: sign in with a provider through the browser, or with an e-mail address and
// a password; make an account; or ask for a reset code by e-mail and set a new password with it.
// The form keeps only what the user types and chooses (SignInModel); the account state, every
// request to the account service and every sentence about a failure belong to the account model,
// which the form reads afresh whenever one of its members changes and whose flows it starts.
//
// Standard edition, top to bottom, 18 apart: the provider buttons; the section "Use an email and
// password instead", closed until the user opens it, holding the e-mail form; the account
// model's problem; the privacy block; the trademark line. Enterprise edition: the e-mail form
// first, and the provider buttons under an "or" line when the service offers any. In the setup
// window (inSetup) the privacy block is left out. While a provider sign-in started here waits
// for the browser, a "Cancel" under the provider buttons gives it up (it ends as cancelled).
//
// The form reads the preference "ai.corvanel.signedInBefore" once, when made: create-account
// mode until an account has signed in on this computer, sign-in mode afterwards. Each time it
// is shown it asks the account model for the providers (once per run, the model decides). It
// has no fixed width: fields and buttons stretch to the width its host gives it; its height
// follows its width.
//
// Texts of the user and of the service are shown as plain text. GUI thread only; the account
// model must outlive the form.
class SignIn : public QWidget {
    Q_OBJECT
public:
    using Options = SignInModel::Options;

    SignIn(AccountGate &gate, const Preferences &preferences, Options options = {}, QWidget *parent = nullptr);
    ~SignIn() override;

    // The form's state and the account model's reading of the last redraw.
    const SignInModel &model() const { return model_; }
    // Whether a provider sign-in started from this form waits for the browser.
    bool waitsForProvider() const;

    // The form's two actions; each does nothing unless its button is enabled.
    void submit();
    void setNewPassword();

    // The parts, in the order shown. The picker, the disclosure and the section it opens exist in
    // the standard edition only, the "or" line in the enterprise edition only, the promises
    // outside the setup window only.
    QList<ProviderButton *> providerButtons() const;
    ui::TextButton *providerCancelButton() const { return providerCancel_; }
    DisclosureButton *disclosure() const { return disclosure_; }
    QWidget *emailSection() const { return emailSection_; }
    ui::PillPicker *picker() const { return picker_; }
    ui::TextBlock *workEmailLine() const { return workEmail_; }
    CalmField *emailField() const { return emailField_; }
    CalmField *passwordField() const { return passwordField_; }
    ProgressButton *submitButton() const { return submit_; }
    Notice *confirmationNotice() const { return confirmation_; }
    ui::TextButton *forgotPasswordButton() const { return forgot_; }
    QWidget *resetSection() const { return resetSection_; }
    ui::TextBlock *resetSentence() const { return resetSentence_; }
    CalmField *codeField() const { return codeField_; }
    CalmField *newPasswordField() const { return newPasswordField_; }
    ui::TextButton *resetCancelButton() const { return resetCancel_; }
    ProgressButton *setPasswordButton() const { return setPassword_; }
    OrDivider *orDivider() const { return orDivider_; }
    Notice *problemNotice() const { return problem_; }
    QList<Promise *> promises() const { return promises_; }
    ui::TextBlock *trademarkLine() const { return trademark_; }

    static QString trademarkText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeProviderStack();
    QWidget *makeEmailSection();
    QWidget *makeEmailForm();
    QWidget *makeResetSection();
    QWidget *makePrivacyPromises();
    void connectFields();

    // Shows the model and the account model's members as they are now.
    void refresh();
    // Makes one button per offered provider, in the account model's order, when the offer changed.
    void followProviders();

    void startProviderSignIn(Provider provider);
    void forgotPassword();
    void cancelReset();
    void clearPassword();

    AccountGate &gate_;
    SignInModel model_;
    bool providerWaiting_ = false;

    QWidget *providerStack_ = nullptr;
    QVBoxLayout *providerColumn_ = nullptr;
    QList<ProviderButton *> providerButtons_;
    ui::TextButton *providerCancel_ = nullptr;
    DisclosureButton *disclosure_ = nullptr;
    QWidget *emailSection_ = nullptr;
    ui::PillPicker *picker_ = nullptr;
    ui::TextBlock *workEmail_ = nullptr;
    CalmField *emailField_ = nullptr;
    CalmField *passwordField_ = nullptr;
    ProgressButton *submit_ = nullptr;
    Notice *confirmation_ = nullptr;
    ui::TextButton *forgot_ = nullptr;
    QWidget *resetSection_ = nullptr;
    ui::TextBlock *resetSentence_ = nullptr;
    CalmField *codeField_ = nullptr;
    CalmField *newPasswordField_ = nullptr;
    ui::TextButton *resetCancel_ = nullptr;
    ProgressButton *setPassword_ = nullptr;
    OrDivider *orDivider_ = nullptr;
    Notice *problem_ = nullptr;
    QList<Promise *> promises_;
    ui::TextBlock *trademark_ = nullptr;
};

} // namespace ravlo::account
