#pragma once

#include "AccountSettings.h"
#include "AccountTypes.h"
#include "Provider.h"

#include "clock/Clock.h"

#include <QFuture>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {
class Telemetry;
}

namespace ravlo::account {

class WebAuthPresenter;

// The application's one client of the account service (a Supabase Auth project over HTTPS and
// JSON): sign-in with an e-mail and a password or through the browser with PKCE, sign-up,
// password recovery and change, sign-out, the enabled providers and the enterprise feed.
//
// The session it leaves: the access token in memory only, the refresh token and the user id in
// the keyring (SecureStore), so that a sign-in survives a restart; after one, the first request
// that needs a token obtains it by a refresh. A token is used until 30 s before its expiry.
// Callers that need a token while it is stale share one refresh request and its result.
//
// Threading: the object lives on the GUI thread and is called there. Every operation runs on
// the session's own thread pool, blocking there on its requests, and hands its result back as
// a future (hand it on with continueOn). The state (access token, expiry, the refresh in
// flight, the generation) is under one mutex that is never held across a request: changes of
// the state are serialised, requests are not. signOut() starts a new generation; a refresh or
// any other operation begun under an older one drops what it obtained and ends with
// `notSignedIn`, writing nothing to memory or keyring. Time (token expiry, the browser's
// 300 s) runs on the given clock. The presenter, the clock and the telemetry sink must outlive
// the session; the destructor ends a browser wait and waits for the session's threads (at most
// the limit of a request still in flight). The keyring store is aligned with this build
// (SecureStore::alignWithThisBuild) before the first operation.
//
// Tokens, codes, the verifier and passwords reach no log, trace, file or process argument.
class SupabaseSession : public QObject {
    Q_OBJECT
public:
    SupabaseSession(AccountSettings settings, Clock &clock, WebAuthPresenter &presenter, Telemetry &telemetry,
                    QObject *parent = nullptr);
    ~SupabaseSession() override;

    // E-mail and password. Wrong credentials end with `notSignedIn`.
    QFuture<AccountResult<SignedInUser>> signIn(const QString &email, const QString &password);
    // A new account; `auth` "user_already_exists" for an address that has one.
    QFuture<AccountResult<SignUpResult>> signUp(const QString &email, const QString &password);
    // The service mails a recovery code to the address.
    QFuture<AccountResult<>> requestPasswordReset(const QString &email);
    // Sets a new password for the signed-in user, then ends the user's other sessions.
    QFuture<AccountResult<>> changePassword(const QString &newPassword);
    // Signs in with the mailed code, sets the new password and ends the other sessions. When
    // the new password is refused the recovery session stays signed in.
    QFuture<AccountResult<SignedInUser>> resetPassword(const QString &email, const QString &code,
                                                       const QString &newPassword);
    // Ends the user's sessions on other computers, with the access token held now (none, or an
    // expired one: nothing is sent). Never fails.
    QFuture<void> endOtherSessions();

    // Signs in through the browser with `provider` (PKCE); at most 300 s of the clock.
    QFuture<AccountResult<SignedInUser>> signIn(Provider provider);
    // The user gave up the browser sign-in: it ends with `cancelled`. GUI thread.
    void cancelSignIn();

    // Forgets the session in memory and in the keyring, and tells the service (its answer is
    // ignored). Always completes.
    QFuture<void> signOut();

    // The address of the enterprise update feed, for the signed-in user.
    QFuture<AccountResult<QUrl>> enterpriseFeedURL();

    // The signed-in user as the service knows it now (its id and address), with the session's
    // access token (refreshed first when it is stale). A session the service no longer knows
    // ends with `notSignedIn`.
    QFuture<AccountResult<SignedInUser>> currentUser();

    // Whether a bounded read of the keyring found a stored refresh token.
    QFuture<bool> hasStoredSession();

    // The providers the service offers (10 s at most); all of them when it cannot tell.
    static QFuture<std::vector<Provider>> enabledProviders(const AccountSettings &settings);

    const AccountSettings &settings() const { return settings_; }
    std::optional<QString> accessToken() const;
    Clock::Instant accessTokenExpiry() const;
    // How many callers wait now for the result of the refresh in flight (tests).
    int refreshWaiters() const;

    // The time limit of the browser step.
    static constexpr std::chrono::seconds kBrowserLimit{300};

private:
    using Generation = quint64;
    struct BrowserRace;
    struct RefreshFlight;

    Generation generation() const;
    // Runs `work` on the session's pool; its future carries the result.
    template <typename Work> auto onPool(Work &&work) { return QtConcurrent::run(&pool_, std::forward<Work>(work)); }
    // Posts `action` to the GUI thread, unless the session is closing.
    void postToGui(std::function<void()> action);

    // The blocking steps, on the session's pool.
    AccountResult<QJsonObject> post(const QString &path, const QString &query, const QJsonObject &json, bool authorized,
                                    const QByteArray &method, Generation generation);
    AccountResult<QString> validAccessToken(Generation generation);
    AccountResult<QString> performRefresh(Generation generation);
    AccountResult<SignedInUser> store(const QJsonObject &reply, Generation generation);
    void forgetDeadRefreshToken(Generation generation);
    void endOtherSessionsNow();
    void signOutNow(Generation generation, std::optional<QString> heldToken);
    std::optional<QString> tokenValidFor(Clock::Duration margin) const;

    AccountResult<SignedInUser> signInWithPassword(const QString &email, const QString &password,
                                                   Generation generation);
    AccountResult<SignUpResult> signUpNow(const QString &email, const QString &password, Generation generation);
    AccountResult<> changePasswordNow(const QString &newPassword, Generation generation);
    AccountResult<SignedInUser> resetPasswordNow(const QString &email, const QString &code, const QString &newPassword,
                                                 Generation generation);

    // The browser sign-in (ProviderSignIn.cpp).
    AccountResult<SignedInUser> signInNow(Provider provider, quint64 attempt, Generation generation);
    AccountResult<SignedInUser> finishBrowserSignIn(Provider provider, const QUrl &callback, const QString &verifier,
                                                    Generation generation);
    Result<QUrl, Failure> waitForBrowser(const QUrl &authorize, const QString &state, quint64 attempt);
    void startBrowserWait(const std::shared_ptr<BrowserRace> &race, const QUrl &authorize, const QString &state);
    void settle(BrowserRace &race, const Result<QUrl, Failure> &result);
    void recordSignIn(Provider provider, const QString &strategy);

    const AccountSettings settings_;
    Clock &clock_;
    WebAuthPresenter &presenter_;
    Telemetry &telemetry_;

    // Serialises the changes of the stored session (memory and keyring together): a store and
    // a sign-out never interleave. Taken before mutex_, never across a request.
    QMutex changeMutex_;
    mutable QMutex mutex_; // the members below
    std::optional<QString> accessToken_;
    Clock::Instant accessTokenExpiry_ = Clock::Instant::min();
    std::shared_ptr<RefreshFlight> refreshInFlight_;
    Generation generation_ = 0;
    Generation storedGeneration_ = 0; // the generation of the last stored session
    int refreshWaiters_ = 0;
    bool closing_ = false;
    std::vector<std::shared_ptr<BrowserRace>> races_;
    quint64 browserAttempts_ = 0;   // browser sign-ins asked for so far
    quint64 cancelledAttempts_ = 0; // those of them that cancelSignIn() ended

    QThreadPool pool_; // last: destroyed first, after the destructor has waited for it
};

} // namespace ravlo::account
