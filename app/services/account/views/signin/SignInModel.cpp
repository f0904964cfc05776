/*
 * Turns what the user typed and one copied reading of the account model into the form's mode, its
 * visible parts, its titles and the permission for its two actions. Each answer is computed when
 * asked for, so a new GateReading put in `gate` takes effect at the next call. makingAccount() is
 * the root: the minimum password length, the confirmation notice, "Forgot password?" and the
 * submit title follow from it.
 */
#include "SignInModel.h"

#include <services/account/AccountGate.h>

#include <text/TextClusters.h>

namespace ravlo::account {

namespace {
constexpr qsizetype kNewPasswordLength = 8;

// Both characters must occur, but their order and place don't count: "ada@example" fails for want
// of a dot.
bool looksLikeAddress(const QString &email)
{
    return email.contains(u'@') && email.contains(u'.');
}
} // namespace

GateReading GateReading::of(const AccountGate &gate)
{
    // Filled by position, so the order must match the fields of GateReading; two swapped flags
    // would still compile.
    return {gate.edition(), gate.isWorking(), gate.awaitingConfirmation(), gate.resetEmail(), gate.resetPending()};
}

bool SignInModel::makingAccount() const
{
    if (enterprise())
        return false;
    return options.previewCreating || creatingAccount || gate.awaitingConfirmation;
}

bool SignInModel::canSubmit() const
{
    const qsizetype needed = makingAccount() ? kNewPasswordLength : 1;
    return !gate.isWorking && looksLikeAddress(email) && TextClusters::count(password) >= needed;
}

bool SignInModel::canSetPassword() const
{
    return !gate.isWorking && !resetCode.isEmpty() && TextClusters::count(newPassword) >= kNewPasswordLength &&
           resetAddress().contains(u'@');
}

QString SignInModel::resetAddress() const
{
    return gate.resetEmail.isEmpty() ? email : gate.resetEmail;
}

bool SignInModel::emailSectionOpen() const
{
    return options.previewExpanded || showingPassword || gate.awaitingConfirmation;
}

bool SignInModel::showsConfirmation() const
{
    // In the standard edition awaitingConfirmation already implies makingAccount(); the second
    // term keeps the notice out of the enterprise edition.
    return gate.awaitingConfirmation && makingAccount();
}

bool SignInModel::showsForgotPassword() const
{
    return !makingAccount() && !showsResetSection();
}

bool SignInModel::showsResetSection() const
{
    return options.previewResetting || gate.resetPending;
}

QString SignInModel::passwordPlaceholder() const
{
    return makingAccount() ? QStringLiteral("Password (8 or more characters)") : QStringLiteral("Password");
}

QString SignInModel::submitTitle() const
{
    if (makingAccount())
        return gate.isWorking ? QStringLiteral("Creating account…") : QStringLiteral("Create account");
    return gate.isWorking ? QStringLiteral("Signing in…") : QStringLiteral("Sign in");
}

QString SignInModel::setPasswordTitle() const
{
    return gate.isWorking ? QStringLiteral("Setting…") : QStringLiteral("Set new password");
}

QString SignInModel::resetSentence() const
{
    if (gate.resetEmail.isEmpty())
        return QStringLiteral("Check your email for the code, then set a new password here.");
    return QStringLiteral("We sent a code to ") + gate.resetEmail +
           QStringLiteral(". If you asked more than once, use the newest one.");
}

QString SignInModel::missingEmailSentence()
{
    return QStringLiteral("Type your email above, then press Forgot password.");
}

} // namespace ravlo::account
