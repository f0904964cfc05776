#pragma once

#include <base/Edition.h>
#include <services/account/AccountGate.h>

#include <QLatin1String>
#include <QString>

namespace ravlo::account {

class AccountGate;

// What the sign-in form reads of the account model at each redraw.
struct GateReading {
    Edition::Kind edition = Edition::Kind::Standard;
    bool isWorking = false;
    bool awaitingConfirmation = false;
    QString resetEmail; // empty: none
    bool resetPending = false;

    static GateReading of(const AccountGate &gate);
};

// The sign-in form without its widgets: what the host gives it, what the user has typed and
// chosen, the account model's reading, and the values the form derives from them afresh at every
// redraw (its mode, which parts show, whether its two actions may run). Lengths count
// user-perceived characters; nothing is trimmed.
struct SignInModel {
    // Given by the host when it makes the form. The three preview flags force a look whatever
    // the state (for pictures of the form); they are clear in normal use.
    struct Options {
        bool previewExpanded = false;  // the e-mail section open
        bool previewCreating = false;  // create-account mode
        bool previewResetting = false; // the reset section shown, "Forgot password?" hidden
        bool inSetup = false;          // in the setup window: no privacy block
    };

    // The preference that makes the form open in sign-in mode rather than create-account mode.
    static constexpr QLatin1String kSignedInBeforeKey = AccountGate::kSignedInBeforeKey;

    SignInModel(Options givenOptions, bool signedInBefore) : options(givenOptions), creatingAccount(!signedInBefore) {}

    Options options;
    GateReading gate;

    // The form's own state.
    QString email;
    QString password;
    bool showingPassword = false; // the user opened the e-mail section
    QString resetCode;
    QString newPassword;
    bool creatingAccount; // the picker's choice

    bool enterprise() const { return gate.edition == Edition::Kind::Enterprise; }
    // Create-account mode: never in the enterprise edition; else the preview, the user's choice,
    // or an account that waits for its address to be confirmed.
    bool makingAccount() const;
    bool canSubmit() const;
    bool canSetPassword() const;
    // The address a reset code goes to and is checked against: the account model's, else the
    // field's.
    QString resetAddress() const;

    // Standard edition: whether the e-mail section is open (it cannot close while the account
    // model awaits a confirmation).
    bool emailSectionOpen() const;
    bool showsConfirmation() const;
    bool showsForgotPassword() const;
    bool showsResetSection() const;

    QString passwordPlaceholder() const;
    QString submitTitle() const;
    QString setPasswordTitle() const;
    // The sentence above the reset code's field.
    QString resetSentence() const;

    // The form's one sentence of its own, for "Forgot password?" without an address.
    static QString missingEmailSentence();
};

} // namespace ravlo::account
