#pragma once

#include "Failure.h"
#include "Provider.h"

#include "clock/Clock.h"
#include "base/Edition.h"
#include "core/state/AccountState.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace ravlo {
class Preferences;
class Telemetry;
} // namespace ravlo

namespace ravlo::account {

class SupabaseSession;

// The account model: the user's account state, the address of the signed-in account, and the
// progress and outcome of the account flows (password sign-in, account creation, the password
// reset by mailed code, the password change, the browser sign-in with a provider, sign-out), run
// against the account-service client. Only the gate calls the client's account operations; the
// sign-in form and the Account pane read its members and start its flows.
//
// Every flow traces its steps (Trace), reports its analytics events and turns each failure into
// one sentence for the user in problem(), through one handler that also traces the refusal and
// reports "error_shown". A flow never fails from the caller's side: its future finishes after its
// last step (false for the flows with a result, when a failure ended them). Flows are not
// serialised: isWorking() is one flag that the first flow to finish clears, and the views keep
// their controls disabled while it is set.
//
// Every member below is a Qt property that notifies on every assignment, followed by changed().
// Each assignment of signed in forgets the pending reset and sets the preference
// "ai.corvanel.signedInBefore"; in the enterprise edition it then asks the service for the
// enterprise update feed (enterpriseFeedFound). GUI thread only; the session, the clock, the
// preferences and the telemetry must outlive the gate.
//
//     AccountGate gate({session, clock, preferences, telemetry});
//     gate.start();                                     // once, at launch
//     continueOn(gate.signIn(email, password), view, [view](bool) { view->followOutcome(); });
class AccountGate : public AccountState {
    Q_OBJECT
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QString problem READ problem WRITE setProblem NOTIFY problemChanged)
    Q_PROPERTY(bool awaitingConfirmation READ awaitingConfirmation NOTIFY awaitingConfirmationChanged)
    Q_PROPERTY(bool awaitingCode READ awaitingCode NOTIFY awaitingCodeChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail NOTIFY resetEmailChanged)
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY confirmationChanged)
public:
    struct Parts {
        SupabaseSession &session;
        Clock &clock; // "now" of the pending reset
        Preferences &preferences;
        Telemetry &telemetry;
        Edition::Kind edition = Edition::current();
    };

    // Checking; the providers from the preference "ai.corvanel.app.enabled_providers".
    explicit AccountGate(Parts parts, QObject *parent = nullptr);

    // The launch check: aligns the keyring store with this build, then reads the stored refresh
    // token off the GUI thread. None: signed out. A token, or a keyring that did not answer in
    // time: signed in, after which one request for the user fills accountEmail() (a session
    // the service no longer knows signs out; any other failure keeps the user signed in).
    void start() override;

    // --- published members ---
    bool isWorking() const { return isWorking_; }
    // The sentence of the last failed step; empty: none. The views set and clear it too.
    QString problem() const { return problem_; }
    void setProblem(const QString &problem);
    // The last sign-up made an account whose address waits for confirmation.
    bool awaitingConfirmation() const { return awaitingConfirmation_; }
    // The providers to offer, in display order.
    const std::vector<Provider> &providers() const { return providers_; }
    // A reset code was sent and the reset is not finished.
    bool awaitingCode() const { return awaitingCode_; }
    // The address the reset code went to, trimmed; empty: none.
    QString resetEmail() const { return resetEmail_; }
    // The notice after a password change; empty: none.
    QString confirmation() const { return confirmation_; }
    // Whether the service has been asked for its providers during this run.
    bool askedForProviders() const { return askedForProviders_; }
    // A code was requested less than an hour ago and the reset is not finished.
    bool resetPending() const;
    Edition::Kind edition() const { return edition_; }

    // --- flows ---
    // Asks the service once per run for its providers; an empty answer changes nothing.
    QFuture<void> loadProviders();
    QFuture<void> signIn(const QString &email, const QString &password);
    QFuture<bool> signUp(const QString &email, const QString &password);
    QFuture<void> requestPasswordReset(const QString &email);
    QFuture<bool> completePasswordReset(const QString &email, const QString &code, const QString &newPassword);
    QFuture<bool> changePassword(const QString &newPassword);
    // The view's two new-password fields differ: a problem and its report, nothing sent.
    void reportMismatchedPassword();
    // The browser sign-in with `provider`.
    QFuture<void> signIn(Provider provider);
    // Gives up a browser sign-in that waits: it ends as cancelled.
    void cancelProviderSignIn();
    QFuture<void> signOut();
    void clearPendingReset();

    // The sentence for a service error code (the sign-in sentence for an unknown one).
    static QString sentence(const QString &code);
    // The provider's button title: "Sign in with Apple", "Continue with Google".
    static QString buttonTitle(Provider provider);

    // The preference set at every entry into signed in: an account has signed in on this
    // computer (the sign-in form then opens in sign-in mode rather than create-account mode).
    static constexpr QLatin1String kSignedInBeforeKey{"ai.corvanel.signedInBefore"};

    // How long a requested reset code stays pending.
    static constexpr std::chrono::seconds kResetLifetime{3600};

signals:
    void isWorkingChanged();
    void problemChanged();
    void awaitingConfirmationChanged();
    void providersChanged();
    void awaitingCodeChanged();
    void resetEmailChanged();
    void confirmationChanged();
    // Enterprise edition: the feed address the service gave after an entry into signed in.
    void enterpriseFeedFound(const QUrl &url);

protected:
    void enteredSignedIn() override;

private:
    using Kind = Failure::Kind;

    void setWorking(bool working);
    void setAwaitingConfirmation(bool awaiting);
    void setProviders(std::vector<Provider> providers);
    void setAwaitingCode(bool awaiting);
    void setResetEmail(const QString &email);
    void setConfirmation(const QString &confirmation);

    // The failure handler: traces the refusal, shows `text` and reports "error_shown".
    void show(const QString &text, const QString &kind, const QString &source);
    // The analytics kind of `failure`.
    static QString kindOf(const Failure &failure);
    // The kind of an auth code: the code when allow-listed, else "auth_unknown".
    static QString authKind(const QString &code);

    void signInFailed(const Failure &failure, const QString &email, const QString &password);
    void signUpFailed(const Failure &failure);
    void passwordFailed(const Failure &failure, const QString &malformedText, const QString &otherText);
    void providerSignInFailed(const Failure &failure, Provider provider);

    void fillAccountEmail();
    void askForEnterpriseFeed();
    static std::vector<Provider> providersFrom(const Preferences &preferences);

    SupabaseSession &session_;
    Clock &clock_;
    Preferences &preferences_;
    Telemetry &telemetry_;
    const Edition::Kind edition_;

    bool isWorking_ = false;
    QString problem_;
    bool awaitingConfirmation_ = false;
    std::vector<Provider> providers_;
    bool askedForProviders_ = false;
    bool awaitingCode_ = false;
    QString resetEmail_;
    std::optional<Clock::Instant> resetRequestedAt_;
    QString confirmation_;
};

} // namespace ravlo::account
