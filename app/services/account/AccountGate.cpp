/*
 * Holds whether the user is signed in and runs the flows that change it: the launch check of the
 * keyring, sign-in by password or provider, sign-up, password reset and change, and sign-out. A
 * flow with a form sets the working flag and clears the last problem, asks the SupabaseSession,
 * and in a continuation bound to this object records the outcome and clears the flag last. On
 * success the address is set before the state, because enteredSignedIn() looks up an address only
 * when there is none. Failures are turned into a sentence and an analytics kind, and go out
 * through show().
 */
#include "AccountGate.h"

#include "InputRules.h"
#include "SecureStore.h"
#include "SupabaseSession.h"
#include "Trace.h"

#include "base/Log.h"
#include "base/Preferences.h"
#include "base/Telemetry.h"
#include "services/analytics/Allowed.h"
#include "tasks/Tasks.h"

#include <QJsonArray>

namespace ravlo::account {

namespace {

// An array of provider names: loadProviders() writes it, and providersFrom() reads it at the next
// construction.
const QString kProvidersKey = QStringLiteral("ai.corvanel.app.enabled_providers");

// These three name the form a failure belongs to, in the trace and in the "source" property of
// error_shown.
const QString kSignInSource = QStringLiteral("sign_in");
const QString kSignUpSource = QStringLiteral("sign_up");
const QString kPasswordSource = QStringLiteral("password_reset");

// Also what sentence() returns for a code it does not know, whichever flow asked.
const QString kSignInFallback = QStringLiteral("Couldn't sign in. Check your connection and try again.");
const QString kNoMatch = QStringLiteral("That email and password didn't match an account.");
const QString kTooManyAttempts = QStringLiteral("Too many attempts. Wait a minute, then try again.");
const QString kNotAnswering = QStringLiteral("RAVLO's sign-in isn't answering right now. Try again in a minute.");
const QString kAddressTaken = QStringLiteral("There is already an account with that email. Sign in instead.");

TelemetryProperties withProvider(const QString &provider)
{
    return {{QStringLiteral("provider"), provider}};
}

// The password counts as one more provider, so that sign-in events carry the same property
// whichever way was used.
TelemetryProperties passwordProvider()
{
    return withProvider(QStringLiteral("password"));
}

} // namespace

// Starts in the checking state, which start() resolves later. The provider list comes from the
// preferences at once, so there is something to offer before loadProviders() has an answer.
AccountGate::AccountGate(Parts parts, QObject *parent)
    : AccountState(State::checking, parent), session_(parts.session), clock_(parts.clock),
      preferences_(parts.preferences), telemetry_(parts.telemetry), edition_(parts.edition),
      providers_(providersFrom(parts.preferences))
{}

// --- members ----------------------------------------------------------------------------------

void AccountGate::setProblem(const QString &problem)
{
    // The member changes before the notice goes out, so a listener that reads it back gets the new
    // value. The setters below keep the same order.
    problem_ = problem;
    announce(&AccountGate::problemChanged);
}

void AccountGate::setWorking(bool working)
{
    isWorking_ = working;
    announce(&AccountGate::isWorkingChanged);
}

void AccountGate::setAwaitingConfirmation(bool awaiting)
{
    awaitingConfirmation_ = awaiting;
    announce(&AccountGate::awaitingConfirmationChanged);
}

void AccountGate::setProviders(std::vector<Provider> providers)
{
    providers_ = std::move(providers);
    announce(&AccountGate::providersChanged);
}

void AccountGate::setAwaitingCode(bool awaiting)
{
    awaitingCode_ = awaiting;
    announce(&AccountGate::awaitingCodeChanged);
}

void AccountGate::setResetEmail(const QString &email)
{
    resetEmail_ = email;
    announce(&AccountGate::resetEmailChanged);
}

void AccountGate::setConfirmation(const QString &confirmation)
{
    confirmation_ = confirmation;
    announce(&AccountGate::confirmationChanged);
}

// A reset is pending while a code is awaited and the request is younger than kResetLifetime; at
// exactly that age it no longer is. No timer clears the members when the time runs out: only this
// answer changes.
bool AccountGate::resetPending() const
{
    // The test of the optional has to stand before the line that reads it, since a reset that was
    // cleared has no request time.
    return awaitingCode_ && resetRequestedAt_ && clock_.now() - *resetRequestedAt_ < kResetLifetime;
}

void AccountGate::clearPendingReset()
{
    // The time goes first, so a listener to either notice below already finds resetPending()
    // false.
    resetRequestedAt_.reset();
    setAwaitingCode(false);
    setResetEmail({});
}

// Runs on the way into the signed-in state, whether the launch check or one of the flows led
// there. What needs the network is queued for later rather than done here.
void AccountGate::enteredSignedIn()
{
    clearPendingReset();
    // signOut() leaves this preference as it is, so it still holds after the user has left.
    preferences_.setValue(QString(kSignedInBeforeKey), true);
    // The notice of the state follows this hook, so the address and the feed are asked after it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call was queued, and the user may have signed out before it ran.
            if (!isSignedIn())
                return;
            // The flows set the address before the state, so it is normally the launch check,
            // which knows only that a token is stored, that arrives here without one.
            if (accountEmail().isEmpty())
                fillAccountEmail();
            if (edition_ == Edition::Kind::Enterprise)
                askForEnterpriseFeed();
        },
        Qt::QueuedConnection);
}

// The preference holds the names the service last announced; unknown names are skipped, and a
// list that yields none (or no list) offers every provider.
std::vector<Provider> AccountGate::providersFrom(const Preferences &preferences)
{
    std::vector<Provider> providers;
    const QJsonValue stored = preferences.value(kProvidersKey);
    if (stored.isArray()) {
        const QJsonArray names = stored.toArray();
        // One entry that is not text discards the whole list. A known name beside the number 3
        // therefore ends in every provider being offered, while a known name beside an unknown one
        // offers just the known one.
        const bool allTexts = std::all_of(names.begin(), names.end(), [](const QJsonValue &name) {
            return name.isString();
        });
        if (allTexts) {
            for (const QJsonValue &name : names) {
                if (const std::optional<Provider> provider = providerFrom(name.toString()))
                    providers.push_back(*provider);
            }
        }
    }
    if (providers.empty())
        providers.assign(kAllProviders.begin(), kAllProviders.end());
    return providers;
}

// --- launch check -----------------------------------------------------------------------------

void AccountGate::start()
{
    // The alignment hashes this build's executable and reads the owner file: off the GUI thread,
    // and always before the first read of the keyring.
    continueOn(detached(Pool::work,
                        [] {
                            SecureStore::alignWithThisBuild();
                            // Only the outcome of the read leaves the worker; the token itself is
                            // not passed on. Of the outcomes, absent alone means signed out. A
                            // stored session that has meanwhile ended is noticed later, when
                            // fillAccountEmail() asks the service.
                            return SecureStore::read(SecureStore::Key::refreshToken, SecureStore::readTimeout).kind;
                        }),
               this, [this](SecureStore::Read::Kind found) {
                   // A keyring that did not answer in time keeps the user signed in.
                   setState(found == SecureStore::Read::Kind::absent ? State::signedOut : State::signedIn);
               });
}

// Asks the service whose session this is. Only the answer notSignedIn ends the signed-in state;
// another failure, such as no network, is logged and leaves the user signed in without an address,
// so a launch while offline signs nobody out.
void AccountGate::fillAccountEmail()
{
    continueOn(session_.currentUser(), this, [this](const AccountResult<SignedInUser> &user) {
        // The answer can come after a sign-out, and then neither its address nor its failure may
        // touch the state.
        if (!isSignedIn())
            return;
        if (user) {
            // A user without an address is a valid answer: the address stays empty and the state
            // stays signed in.
            if (!user->email.isEmpty())
                setAccountEmail(user->email);
            return;
        }
        if (user.error().kind == Kind::notSignedIn) {
            Trace::signIn(QStringLiteral("flow: the stored session has ended"));
            // Cleared before the state changes, so that nobody who hears of the sign-out still
            // reads the old address.
            setAccountEmail({});
            setState(State::signedOut);
            return;
        }
        qCInfo(Log::account()).noquote() << "the signed-in account's address could not be read:"
                                         << user.error().name();
    });
}

// Passes the address of the feed on as a signal and keeps no copy. A failure is only logged and
// does not affect the sign-in.
void AccountGate::askForEnterpriseFeed()
{
    continueOn(session_.enterpriseFeedURL(), this, [this](const AccountResult<QUrl> &url) {
        if (url) {
            emit enterpriseFeedFound(url.value());
            return;
        }
        qCWarning(Log::account()).noquote() << "the enterprise update feed could not be read (" + url.error().name() +
                                                   "); the configured feed stays";
    });
}

// --- providers --------------------------------------------------------------------------------

QFuture<void> AccountGate::loadProviders()
{
    // The service is asked once in the life of this object. A later call gets a finished future at
    // once, even while the first request is still running, so that future does not say the list
    // has arrived.
    if (askedForProviders_)
        return QtFuture::makeReadyFuture();
    // Set before the request rather than in its continuation, or two calls in quick succession
    // would both ask.
    askedForProviders_ = true;
    return continueOn(SupabaseSession::enabledProviders(session_.settings()), this,
                      [this](const std::vector<Provider> &offered) {
                          // An empty answer changes neither the list in use nor the stored one;
                          // otherwise no provider would be left to offer.
                          if (offered.empty())
                              return;
                          // Stored as texts because providersFrom() rejects a list that holds
                          // anything else.
                          QJsonArray names;
                          for (const Provider provider : offered)
                              names.append(textOf(provider));
                          setProviders(offered);
                          preferences_.setValue(kProvidersKey, names);
                      });
}

// --- password flows ---------------------------------------------------------------------------

QFuture<void> AccountGate::signIn(const QString &email, const QString &password)
{
    setWorking(true);
    setProblem({});
    setAwaitingConfirmation(false);
    Trace::signIn(QStringLiteral("flow: password sign-in requested"));
    telemetry_.capture(QStringLiteral("sign_in_started"), passwordProvider());
    // The continuation keeps the address and the password because signInFailed() needs them to
    // tell bad input from an unreadable reply.
    return continueOn(session_.signIn(email, password), this,
                      [this, email, password](const AccountResult<SignedInUser> &user) {
                          if (user) {
                              telemetry_.identify(user->id);
                              telemetry_.capture(QStringLiteral("sign_in_succeeded"), passwordProvider());
                              // Has to come before the state: enteredSignedIn() would otherwise
                              // find no address and ask the service for it.
                              setAccountEmail(user->email);
                              setState(State::signedIn);
                          } else {
                              signInFailed(user.error(), email, password);
                          }
                          // Last in both branches, so that the form is not idle before the state
                          // or the problem is in place.
                          setWorking(false);
                      });
}

// Settles three things: the sentence for the user, the kind for the analytics, and whether
// sign_in_failed is reported. show() sends error_shown in each case. Network trouble, malformed
// input or replies, rate limits and server errors from 500 up are left out of sign_in_failed.
void AccountGate::signInFailed(const Failure &failure, const QString &email, const QString &password)
{
    QString text = kSignInFallback;
    QString kind = kindOf(failure);
    bool reported = true;
    switch (failure.kind) {
    case Kind::auth:
        text = sentence(failure.code);
        break;
    // In answer to a password, notSignedIn means that the pair was refused, so it gets a kind of
    // its own instead of kindOf()'s "not_signed_in".
    case Kind::notSignedIn:
        text = kNoMatch;
        kind = QStringLiteral("invalid_credentials");
        break;
    case Kind::network:
        text = QStringLiteral("Couldn't reach the server. Check your connection and try again.");
        reported = false;
        break;
    case Kind::malformed: {
        // The same failure kind stands for input that was refused and for a reply that could not
        // be read, so the input is examined again to tell them apart. An address of two spaces
        // trims to nothing and asks for an address and a password; with both fields filled and no
        // control characters, the reply is blamed. The password is not trimmed, so spaces count as
        // a password.
        const QString address = InputRules::trimmed(email);
        const bool incomplete = address.isEmpty() || password.isEmpty() || InputRules::hasControlCharacter(address) ||
                                InputRules::hasControlCharacter(password);
        text = incomplete ? QStringLiteral("Enter an email address and a password.")
                          : QStringLiteral("RAVLO's sign-in sent back something it couldn't read. Try again in a minute.");
        kind = incomplete ? QStringLiteral("malformed") : QStringLiteral("unreadable_reply");
        reported = false;
        break;
    }
    case Kind::server:
        // 429 becomes "rate_limited" and 503 becomes "server_503", both unreported. Another
        // status, such as 404, keeps the fallback sentence and the kind "server_error", and is
        // reported.
        if (failure.status == 429) {
            text = kTooManyAttempts;
            kind = QStringLiteral("rate_limited");
            reported = false;
        } else if (failure.status >= 500) {
            text = kNotAnswering;
            kind = QStringLiteral("server_") + QString::number(failure.status);
            reported = false;
        }
        break;
    // These keep what was set at the top: the fallback sentence, the kind from kindOf(), and a
    // report.
    case Kind::cancelled:
    case Kind::unauthorized:
    case Kind::timedOut:
        break;
    }
    show(text, kind, kSignInSource);
    if (reported)
        telemetry_.report(QStringLiteral("sign_in_failed"), kind, passwordProvider());
}

// The future yields true when the service accepted the sign-up, also when the address still has to
// be confirmed. A caller who needs to know whether the user is signed in has to look at the state.
QFuture<bool> AccountGate::signUp(const QString &email, const QString &password)
{
    setWorking(true);
    setProblem({});
    setAwaitingConfirmation(false);
    Trace::signIn(QStringLiteral("flow: sign-up requested"));
    telemetry_.capture(QStringLiteral("sign_up_started"), passwordProvider());
    return continueOn(session_.signUp(email, password), this, [this](const AccountResult<SignUpResult> &result) {
        if (!result) {
            signUpFailed(result.error());
            setWorking(false);
            return false;
        }
        // A user here means the service opened a session at once. Without one the state stays as
        // it was, and only the awaiting-confirmation flag tells the form what to say.
        if (const std::optional<SignedInUser> &user = result->signedIn) {
            telemetry_.identify(user->id);
            telemetry_.capture(QStringLiteral("sign_up_succeeded"), passwordProvider());
            setAccountEmail(user->email);
            setState(State::signedIn);
        } else {
            Trace::signIn(QStringLiteral("flow: sign-up needs the address confirmed"));
            setAwaitingConfirmation(true);
            telemetry_.capture(QStringLiteral("sign_up_needs_confirmation"), passwordProvider());
        }
        setWorking(false);
        return true;
    });
}

// Unlike signInFailed(), this reports every failure and does not look at the server's status: both
// 429 and 503 give the general sentence and "server_error".
void AccountGate::signUpFailed(const Failure &failure)
{
    QString text = QStringLiteral("Couldn't create the account. Check your connection and try again.");
    QString kind = kindOf(failure);
    if (failure.kind == Kind::auth) {
        text = sentence(failure.code);
    } else if (failure.kind == Kind::unauthorized) {
        // For a sign-up, unauthorized is read as an address that already has an account, with the
        // same sentence and kind as the service's own code for it.
        text = kAddressTaken;
        kind = QStringLiteral("user_already_exists");
    } else if (failure.kind == Kind::malformed) {
        text = QStringLiteral("Use a real email address and a password of 8 to 72 characters.");
    }
    show(text, kind, kSignUpSource);
    telemetry_.report(QStringLiteral("sign_up_failed"), kind, passwordProvider());
}

// Asks the service to mail a code. Success opens the second step of the form, and a failure leaves
// an earlier pending reset as it was.
QFuture<void> AccountGate::requestPasswordReset(const QString &email)
{
    setWorking(true);
    setProblem({});
    telemetry_.capture(QStringLiteral("password_reset_requested"), {});
    return continueOn(session_.requestPasswordReset(email), this, [this, email](const AccountResult<> &sent) {
        if (sent) {
            setAwaitingCode(true);
            // Kept trimmed, so that spaces typed around the address do not come back in the next
            // step.
            setResetEmail(InputRules::trimmed(email));
            // The lifetime counts from the moment the answer arrived, not from the moment the user
            // asked.
            resetRequestedAt_ = clock_.now();
        } else {
            passwordFailed(sent.error(), QStringLiteral("Enter the email address you signed up with."),
                           QStringLiteral("Couldn't send the code. Check your connection and try again."));
        }
        setWorking(false);
    });
}

// Success also signs the user in, with the user the session returns. After a failure the pending
// reset stays, so the user can try the code again without asking for a new one.
QFuture<bool> AccountGate::completePasswordReset(const QString &email, const QString &code, const QString &newPassword)
{
    setWorking(true);
    setProblem({});
    return continueOn(session_.resetPassword(email, code, newPassword), this,
                      [this](const AccountResult<SignedInUser> &user) {
                          if (!user) {
                              passwordFailed(user.error(),
                                             QStringLiteral("Enter the code from the email and a new password of 8 "
                                                            "to 72 characters."),
                                             QStringLiteral("Couldn't reset the password. Check your connection and "
                                                            "try again."));
                              setWorking(false);
                              return false;
                          }
                          telemetry_.identify(user->id);
                          telemetry_.capture(QStringLiteral("password_reset_completed"), {});
                          // The used reset is dropped before the address and the state are
                          // announced, so their listeners do not find a code still awaited.
                          clearPendingReset();
                          setAccountEmail(user->email);
                          setState(State::signedIn);
                          setWorking(false);
                          return true;
                      });
}

// Changes the password of the session in use: the account state and the address stay untouched,
// and success shows as a confirmation text.
QFuture<bool> AccountGate::changePassword(const QString &newPassword)
{
    setWorking(true);
    setProblem({});
    // Otherwise the confirmation of an earlier change would stand beside a new problem.
    setConfirmation({});
    // A change is counted under the same event names as a reset, so the two cannot be told apart
    // by name.
    telemetry_.capture(QStringLiteral("password_reset_requested"), {});
    return continueOn(session_.changePassword(newPassword), this, [this](const AccountResult<> &changed) {
        if (!changed) {
            passwordFailed(changed.error(), QStringLiteral("Use a password of 8 to 72 characters."),
                           QStringLiteral("Couldn't change the password. Check your connection and try again."));
            setWorking(false);
            return false;
        }
        telemetry_.capture(QStringLiteral("password_reset_completed"), {});
        setConfirmation(
            QStringLiteral("Password changed. Anywhere else you were signed in will ask you to sign in again."));
        setWorking(false);
        return true;
    });
}

// Shared by requesting a code, completing a reset and changing the password. Each caller brings
// its own words for malformed input and for everything else; a code from the service takes
// precedence over both.
void AccountGate::passwordFailed(const Failure &failure, const QString &malformedText, const QString &otherText)
{
    QString text = otherText;
    if (failure.kind == Kind::auth)
        text = sentence(failure.code);
    else if (failure.kind == Kind::malformed)
        text = malformedText;
    const QString kind = kindOf(failure);
    show(text, kind, kPasswordSource);
    telemetry_.report(QStringLiteral("password_reset_failed"), kind, {});
}

// For two entries that differ, which the service is not asked about. It goes out with the kind and
// events of a malformed password, and the working flag is not touched because no request was made.
void AccountGate::reportMismatchedPassword()
{
    const QString kind = QStringLiteral("malformed");
    show(QStringLiteral("Those two passwords don't match. Try again."), kind, kPasswordSource);
    telemetry_.report(QStringLiteral("password_reset_failed"), kind, {});
}

// --- provider sign-in -------------------------------------------------------------------------

QFuture<void> AccountGate::signIn(Provider provider)
{
    setWorking(true);
    setProblem({});
    setAwaitingConfirmation(false);
    const QString name = textOf(provider);
    telemetry_.capture(QStringLiteral("sign_in_started"), withProvider(name));
    // The working flag stays set until the session's future ends, be it with a user, a
    // cancellation or a timeout.
    return continueOn(session_.signIn(provider), this, [this, provider, name](const AccountResult<SignedInUser> &user) {
        if (user) {
            Trace::signIn(QStringLiteral("flow: provider sign-in returned a user"));
            telemetry_.identify(user->id);
            telemetry_.capture(QStringLiteral("sign_in_succeeded"), withProvider(name));
            setAccountEmail(user->email);
            setState(State::signedIn);
        } else {
            providerSignInFailed(user.error(), provider);
        }
        setWorking(false);
    });
}

void AccountGate::cancelProviderSignIn()
{
    // Changes nothing in this object: the flag and the problem follow when the future of the
    // running sign-in ends.
    session_.cancelSignIn();
}

void AccountGate::providerSignInFailed(const Failure &failure, Provider provider)
{
    const TelemetryProperties properties = withProvider(textOf(provider));
    // Cancelling is the user's choice and no error: it is captured as an event of its own, with no
    // sentence shown and neither error_shown nor sign_in_failed sent.
    if (failure.kind == Kind::cancelled) {
        Trace::signIn(QStringLiteral("flow: provider sign-in was cancelled"));
        telemetry_.capture(QStringLiteral("sign_in_cancelled"), properties);
        return;
    }
    QString text = kSignInFallback;
    QString kind = kindOf(failure);
    bool reported = true;
    if (failure.kind == Kind::auth) {
        text = sentence(failure.code);
    } else if (failure.kind == Kind::timedOut) {
        // The sentence begins with the title of the button, as in "Continue with Google didn't
        // finish."
        text = buttonTitle(provider) +
               QStringLiteral(" didn't finish. Try again, and if the browser window is still open, close it first.");
    } else if (failure.kind == Kind::server && failure.status == 429) {
        // The same treatment of 429 and of 500 and above as in signInFailed(); the two have to be
        // changed together.
        text = kTooManyAttempts;
        kind = QStringLiteral("rate_limited");
        reported = false;
    } else if (failure.kind == Kind::server && failure.status >= 500) {
        text = kNotAnswering;
        kind = QStringLiteral("server_") + QString::number(failure.status);
        reported = false;
    }
    show(text, kind, kSignInSource);
    if (reported)
        telemetry_.report(QStringLiteral("sign_in_failed"), kind, properties);
}

// --- sign-out ---------------------------------------------------------------------------------

QFuture<void> AccountGate::signOut()
{
    // The address and a pending reset go at once, but the state changes only when the session has
    // finished. Until then the user counts as signed in with an empty address.
    setAccountEmail({});
    clearPendingReset();
    // The added step gives the void future a value, which the continuation then takes as its
    // argument and ignores.
    return continueOn(session_.signOut().then(QtFuture::Launch::Sync, [] { return true; }), this, [this](bool) {
        // Captured before the identity is forgotten, so that the event still belongs to the user
        // who left.
        telemetry_.capture(QStringLiteral("signed_out"), {});
        telemetry_.forgetIdentity();
        setState(State::signedOut);
    });
}

// --- failures ---------------------------------------------------------------------------------

void AccountGate::show(const QString &text, const QString &kind, const QString &source)
{
    // The trace and the analytics get the kind and the source; the sentence itself goes only to
    // the problem shown to the user.
    Trace::signIn(QStringLiteral("flow: refused kind=") + kind + QStringLiteral(" in=") + source);
    setProblem(text);
    telemetry_.report(QStringLiteral("error_shown"), kind, {{QStringLiteral("source"), source}});
}

QString AccountGate::authKind(const QString &code)
{
    // The code is text from the service, so it reaches the analytics only when it is on the list
    // of allowed values; anything else is counted as "auth_unknown".
    return analytics::Allowed::values().contains(code) ? code : QStringLiteral("auth_unknown");
}

QString AccountGate::kindOf(const Failure &failure)
{
    // Without a default case, a compiler that checks switches over enumerations can point at a
    // kind that was added but not handled. The return after the switch serves a value outside the
    // enumeration.
    switch (failure.kind) {
    case Kind::auth:
        return authKind(failure.code);
    case Kind::server:
        return QStringLiteral("server_error");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::notSignedIn:
        return QStringLiteral("not_signed_in");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::malformed:
        return QStringLiteral("malformed");
    case Kind::timedOut:
        return QStringLiteral("oauth_timeout");
    }
    return QStringLiteral("server_error");
}

QString AccountGate::sentence(const QString &code)
{
    // Built at the first call and kept. It is independent of the list authKind() uses: a code can
    // have a sentence here and still be counted as "auth_unknown", so a new code may need an entry
    // in both.
    static const std::map<QString, QString> sentences{
        {QStringLiteral("invalid_credentials"), kNoMatch},
        {QStringLiteral("invalid_grant"), kNoMatch},
        {QStringLiteral("email_not_confirmed"),
         QStringLiteral("Confirm your email address first. Open the link we sent you, then sign in. No email? "
                        "Create the account again for a new one.")},
        {QStringLiteral("user_already_exists"), kAddressTaken},
        {QStringLiteral("email_exists"), kAddressTaken},
        {QStringLiteral("weak_password"),
         QStringLiteral("That password is too easy to guess. Use eight characters or more.")},
        {QStringLiteral("email_address_invalid"),
         QStringLiteral("That email address was not accepted. Check it for typos.")},
        {QStringLiteral("validation_failed"),
         QStringLiteral("That email or password was not accepted. Check the address, and use a password of 8 to 72 "
                        "characters.")},
        {QStringLiteral("over_email_send_rate_limit"),
         QStringLiteral("Too many attempts just now. Wait a minute and try again.")},
        {QStringLiteral("over_request_rate_limit"),
         QStringLiteral("Too many attempts just now. Wait a minute and try again.")},
        {QStringLiteral("over_send_rate_limit"),
         QStringLiteral("Too many attempts just now. Wait a minute and try again.")},
        {QStringLiteral("otp_expired"), QStringLiteral("That code has expired. Send yourself a new one.")},
        {QStringLiteral("otp_disabled"), QStringLiteral("Email codes are switched off for this project.")},
        {QStringLiteral("provider_not_enabled"),
         QStringLiteral("That sign-in method isn't switched on yet. Try another.")},
        {QStringLiteral("signup_disabled"), QStringLiteral("New accounts are not being accepted at the moment.")},
    };
    const auto found = sentences.find(code);
    return found == sentences.end() ? kSignInFallback : found->second;
}

QString AccountGate::buttonTitle(Provider provider)
{
    // Whatever is not Apple gets Google's title, so a third provider would need a branch of its
    // own here.
    return provider == Provider::apple ? QStringLiteral("Sign in with Apple") : QStringLiteral("Continue with Google");
}

} // namespace ravlo::account
