// The account operations of SupabaseSession: sign-in with an e-mail and a password, sign-up,
// password recovery and change, ending the other sessions, the enabled providers and the
// enterprise feed. Each checks its input before anything is sent (InputRules), then runs its
// requests on the session's pool.

#include "InputRules.h"
#include "ReplyMapping.h"
#include "ServiceRequest.h"
#include "SupabaseSession.h"

#include "base/Log.h"

#include <QThreadPool>

namespace ravlo::account {

using namespace std::chrono_literals;
using Kind = Failure::Kind;

namespace {

// Bounds just the providers request; the operations that go through post() pass no timeout from
// here.
constexpr std::chrono::milliseconds kSettingsTimeout = 10s;

// The answer to input that fails the local checks. It is returned before the first post(), so a
// malformed failure made here means that nothing reached the service.
Failure refused()
{
    return Failure::of(Kind::malformed);
}

// Wrong credentials at sign-in read as signed out, never as a service error.
Failure asSignInFailure(const Failure &failure)
{
    // The same refusal can arrive in two shapes, so both are folded into notSignedIn. An auth
    // failure with the code "invalid_credentials" loses its code here, while one with another code
    // passes through unchanged and the caller can still choose a sentence by it.
    if (failure.kind == Kind::unauthorized ||
        (failure.kind == Kind::auth && failure.code == QLatin1String("invalid_credentials")))
        return Failure::of(Kind::notSignedIn);
    return failure;
}

// The type-level request of the enabled providers runs off any session.
QThreadPool &settingsPool()
{
    // The static local is initialised once, even when two threads make the first call together.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool; // lives for the process: a request may outlast any session
        // At most two requests run at once; further ones queue in the pool.
        made->setMaxThreadCount(2);
        made->setObjectName(QStringLiteral("account-settings"));
        return made;
    }();
    return *pool;
}

} // namespace

QFuture<AccountResult<SignedInUser>> SupabaseSession::signIn(const QString &email, const QString &password)
{
    // The generation is read in the capture, on the calling thread, not when the pool runs the
    // job. A job that waits in the queue therefore still hands post() and store() the value that
    // held when the sign-in was asked for. The other operations that capture it work the same way.
    return onPool(
        [this, email, password, generation = generation()] { return signInWithPassword(email, password, generation); });
}

AccountResult<SignedInUser> SupabaseSession::signInWithPassword(const QString &email, const QString &password,
                                                                Generation generation)
{
    const QString address = InputRules::trimmed(email);
    if (!InputRules::isAcceptableIdentifier(address) || !InputRules::isAcceptableSignInPassword(password))
        return refused();
    const AccountResult<QJsonObject> reply =
        post(QStringLiteral("auth/v1/token"), QStringLiteral("grant_type=password"),
             QJsonObject{{QStringLiteral("email"), address}, {QStringLiteral("password"), password}}, false, "POST",
             generation);
    if (!reply)
        return asSignInFailure(reply.error());
    // An accepted reply is not yet a sign-in: store() has to succeed as well, and its failure goes
    // through the same mapping as a refusal by the service.
    AccountResult<SignedInUser> user = store(reply.value(), generation);
    if (!user)
        return asSignInFailure(user.error());
    return user;
}

QFuture<AccountResult<SignUpResult>> SupabaseSession::signUp(const QString &email, const QString &password)
{
    return onPool(
        [this, email, password, generation = generation()] { return signUpNow(email, password, generation); });
}

AccountResult<SignUpResult> SupabaseSession::signUpNow(const QString &email, const QString &password,
                                                       Generation generation)
{
    const QString address = InputRules::trimmed(email);
    if (!InputRules::isAcceptableIdentifier(address) || !InputRules::isAcceptableNewPassword(password))
        return refused();
    const AccountResult<QJsonObject> reply =
        post(QStringLiteral("auth/v1/signup"), {},
             QJsonObject{{QStringLiteral("email"), address}, {QStringLiteral("password"), password}}, false, "POST",
             generation);
    if (!reply)
        return reply.error();
    // A successful reply still has three outcomes, and just one of them carries a session to
    // store.
    switch (ReplyMapping::signUp(reply.value())) {
    case ReplyMapping::SignUpReply::session: {
        AccountResult<SignedInUser> user = store(reply.value(), generation);
        if (!user)
            return user.error();
        return SignUpResult{std::move(user).value()};
    }
    // The request succeeded but no account was made, so the outcome is turned into a failure with
    // a code, and callers handle it on their error path.
    case ReplyMapping::SignUpReply::addressTaken:
        return Failure::auth(QStringLiteral("user_already_exists"));
    case ReplyMapping::SignUpReply::needsConfirmation:
        break;
    }
    // Success without a user: the account exists but waits for its address to be confirmed, and
    // nothing was stored.
    return SignUpResult{};
}

QFuture<AccountResult<>> SupabaseSession::requestPasswordReset(const QString &email)
{
    // The return type is spelled out because the returns differ (a Failure and an empty success),
    // so the lambda's type could not be deduced.
    return onPool([this, email, generation = generation()]() -> AccountResult<> {
        const QString address = InputRules::trimmed(email);
        if (!InputRules::isAcceptableIdentifier(address))
            return refused();
        const AccountResult<QJsonObject> reply =
            post(QStringLiteral("auth/v1/recover"), {}, QJsonObject{{QStringLiteral("email"), address}}, false, "POST",
                 generation);
        if (!reply)
            return reply.error();
        return {};
    });
}

QFuture<AccountResult<>> SupabaseSession::changePassword(const QString &newPassword)
{
    return onPool(
        [this, newPassword, generation = generation()] { return changePasswordNow(newPassword, generation); });
}

AccountResult<> SupabaseSession::changePasswordNow(const QString &newPassword, Generation generation)
{
    if (!InputRules::isAcceptableNewPassword(newPassword))
        return refused();
    const AccountResult<QJsonObject> reply =
        post(QStringLiteral("auth/v1/user"), {}, QJsonObject{{QStringLiteral("password"), newPassword}}, true, "PUT",
             generation);
    if (!reply)
        return reply.error();
    // Reached only after the service took the new password, so a refused change leaves the other
    // sessions alone. Its outcome is not part of the result: the change counts as done either way.
    endOtherSessionsNow();
    return {};
}

QFuture<AccountResult<SignedInUser>> SupabaseSession::resetPassword(const QString &email, const QString &code,
                                                                    const QString &newPassword)
{
    return onPool([this, email, code, newPassword, generation = generation()] {
        return resetPasswordNow(email, code, newPassword, generation);
    });
}

AccountResult<SignedInUser> SupabaseSession::resetPasswordNow(const QString &email, const QString &code,
                                                              const QString &newPassword, Generation generation)
{
    const QString address = InputRules::trimmed(email);
    const QString recoveryCode = InputRules::trimmed(code);
    // The new password is checked along with the code, before verify is sent. Checked later, an
    // unacceptable password would be noticed only after the code had been used and the recovery
    // session stored.
    if (address.isEmpty() || recoveryCode.isEmpty() || !InputRules::isAcceptableNewPassword(newPassword) ||
        InputRules::hasControlCharacter(address) || InputRules::hasControlCharacter(recoveryCode))
        return refused();
    const AccountResult<QJsonObject> verified = post(QStringLiteral("auth/v1/verify"), {},
                                                     QJsonObject{{QStringLiteral("type"), QStringLiteral("recovery")},
                                                                 {QStringLiteral("email"), address},
                                                                 {QStringLiteral("token"), recoveryCode}},
                                                     false, "POST", generation);
    if (!verified)
        return verified.error();
    // From here the user is signed in with the recovery session, whatever the next step gives.
    AccountResult<SignedInUser> user = store(verified.value(), generation);
    if (!user)
        return user.error();
    // This has to follow store(): the request changes the password of the signed-in user, and here
    // that is the user of the session verify has just returned.
    const AccountResult<QJsonObject> changed =
        post(QStringLiteral("auth/v1/user"), {}, QJsonObject{{QStringLiteral("password"), newPassword}}, true, "PUT",
             generation);
    // A failure at this point does not mean signed out: the recovery session is already stored
    // while the old password still stands.
    if (!changed)
        return changed.error();
    endOtherSessionsNow();
    return user;
}

QFuture<void> SupabaseSession::endOtherSessions()
{
    // No generation is captured and the future carries no result, so a caller learns when the
    // attempt is over but not how it went.
    return onPool([this] { endOtherSessionsNow(); });
}

QFuture<AccountResult<SignedInUser>> SupabaseSession::currentUser()
{
    return onPool([this, generation = generation()]() -> AccountResult<SignedInUser> {
        const AccountResult<QJsonObject> reply =
            post(QStringLiteral("auth/v1/user"), {}, {}, true, "GET", generation);
        if (!reply)
            return reply.error();
        // The user is only read out of the reply; unlike the sign-in paths, nothing is passed to
        // store().
        return ReplyMapping::user(reply.value());
    });
}

QFuture<AccountResult<QUrl>> SupabaseSession::enterpriseFeedURL()
{
    return onPool([this, generation = generation()]() -> AccountResult<QUrl> {
        // Sent as a POST although it only asks for an address, because the action is named in the
        // body.
        const AccountResult<QJsonObject> reply =
            post(QStringLiteral("functions/v1/enterprise-download"), {},
                 QJsonObject{{QStringLiteral("action"), QStringLiteral("feed")}}, true, "POST", generation);
        if (!reply)
            return reply.error();
        return ReplyMapping::feedURL(reply.value());
    });
}

QFuture<std::vector<Provider>> SupabaseSession::enabledProviders(const AccountSettings &settings)
{
    // The settings are copied into the job and no session is captured, so the request does not
    // depend on one staying alive.
    return QtConcurrent::run(&settingsPool(), [settings] {
        ServiceRequest request;
        request.method = "GET";
        request.path = QStringLiteral("auth/v1/settings");
        request.timeout = kSettingsTimeout;
        const AccountResult<net::HttpsReply> reply = sendToService(settings, request);
        if (reply) {
            // Two things must hold: the request succeeded and its reply could be read. A readable
            // reply that offers no provider gives an empty list, which is returned as it is and
            // does not fall through to the full list below.
            if (std::optional<std::vector<Provider>> offered = ReplyMapping::enabledProviders(reply.value()))
                return *std::move(offered);
        }
        qCInfo(Log::account()) << "could not read which providers are enabled";
        // Failure is not reported to the caller: after a timeout, for example, the future yields
        // the full list, just as if the service had enabled every provider.
        return std::vector<Provider>(kAllProviders.begin(), kAllProviders.end());
    });
}

} // namespace ravlo::account
