#include "SupabaseSession.h"

#include "ReplyMapping.h"
#include "SecureStore.h"
#include "ServiceRequest.h"
#include "WebAuthPresenter.h"

#include "base/Log.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPromise>

#include <algorithm>
#include <array>

namespace ravlo::account {

using namespace std::chrono_literals;
using Kind = Failure::Kind;

namespace {

// The reuse margin of an access token: it is not used within 30 s of its expiry.
constexpr Clock::Duration kRefreshMargin = 30s;
// Threads enough that a browser wait, a refresh and a sign-out never wait for one another.
constexpr int kThreads = 8;
// The limit of the second keyring read when the first did not answer in time.
constexpr std::chrono::milliseconds kSecondReadTimeout = 3s;
constexpr std::chrono::milliseconds kLogoutTimeout = 5s;

// The service's codes after which a refresh token is of no further use.
constexpr std::array<const char *, 8> kDeadRefreshCodes{"refresh_token_not_found",
                                                        "refresh_token_already_used",
                                                        "session_not_found",
                                                        "session_expired",
                                                        "validation_failed",
                                                        "user_not_found",
                                                        "user_banned",
                                                        "invalid_grant"};

bool isDeadRefresh(const Failure &failure)
{
    if (failure.kind == Kind::unauthorized)
        return true;
    return failure.kind == Kind::auth && std::any_of(kDeadRefreshCodes.begin(), kDeadRefreshCodes.end(),
                                                     [&](const char *code) { return failure.code == code; });
}

} // namespace

// The refresh now running: every caller that needs a token meanwhile waits for its result.
struct SupabaseSession::RefreshFlight {
    QPromise<AccountResult<QString>> promise;
};

SupabaseSession::SupabaseSession(AccountSettings settings, Clock &clock, WebAuthPresenter &presenter,
                                 Telemetry &telemetry, QObject *parent)
    : QObject(parent), settings_(std::move(settings)), clock_(clock), presenter_(presenter), telemetry_(telemetry)
{
    pool_.setMaxThreadCount(kThreads);
    pool_.setObjectName(QStringLiteral("account"));
}

SupabaseSession::~SupabaseSession()
{
    std::vector<std::shared_ptr<BrowserRace>> races;
    {
        QMutexLocker lock(&mutex_);
        closing_ = true;
        races.swap(races_);
    }
    // A sign-in waiting for the browser gives up, as when its time limit wins, so that its
    // thread ends and the wait below does.
    for (const std::shared_ptr<BrowserRace> &race : races)
        settle(*race, Failure::of(Kind::timedOut));
    if (!races.empty())
        presenter_.abandon();
    pool_.waitForDone();
}

void SupabaseSession::postToGui(std::function<void()> action)
{
    // Under the lock, so that nothing is posted once the destructor has begun.
    QMutexLocker lock(&mutex_);
    if (!closing_)
        QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

SupabaseSession::Generation SupabaseSession::generation() const
{
    QMutexLocker lock(&mutex_);
    return generation_;
}

std::optional<QString> SupabaseSession::accessToken() const
{
    QMutexLocker lock(&mutex_);
    return accessToken_;
}

Clock::Instant SupabaseSession::accessTokenExpiry() const
{
    QMutexLocker lock(&mutex_);
    return accessTokenExpiry_;
}

int SupabaseSession::refreshWaiters() const
{
    QMutexLocker lock(&mutex_);
    return refreshWaiters_;
}

std::optional<QString> SupabaseSession::tokenValidFor(Clock::Duration margin) const
{
    QMutexLocker lock(&mutex_);
    // "now + margin < expiry": the distant past cannot overflow this way.
    if (accessToken_ && clock_.now() + margin < accessTokenExpiry_)
        return accessToken_;
    return std::nullopt;
}

AccountResult<QJsonObject> SupabaseSession::post(const QString &path, const QString &query, const QJsonObject &json,
                                                 bool authorized, const QByteArray &method, Generation generation)
{
    ServiceRequest request;
    request.method = method;
    request.path = path;
    request.query = query;
    if (method != "GET")
        request.json = json;
    if (authorized) {
        AccountResult<QString> token = validAccessToken(generation);
        if (!token)
            return token.error();
        request.bearer = std::move(token).value();
    }
    const AccountResult<net::HttpsReply> reply = sendToService(settings_, request);
    if (!reply)
        return reply.error();
    return ReplyMapping::object(reply.value());
}

AccountResult<QString> SupabaseSession::validAccessToken(Generation generation)
{
    std::shared_ptr<RefreshFlight> flight;
    {
        QMutexLocker lock(&mutex_);
        if (generation != generation_)
            return Failure::of(Kind::notSignedIn);
        if (accessToken_ && clock_.now() + kRefreshMargin < accessTokenExpiry_)
            return *accessToken_;
        if (refreshInFlight_) {
            QFuture<AccountResult<QString>> shared = refreshInFlight_->promise.future();
            ++refreshWaiters_;
            lock.unlock();
            shared.waitForFinished();
            lock.relock();
            --refreshWaiters_;
            return shared.result();
        }
        flight = std::make_shared<RefreshFlight>();
        flight->promise.start();
        refreshInFlight_ = flight;
    }
    // This caller runs the refresh; the others wait for the same result.
    AccountResult<QString> token = performRefresh(generation);
    {
        QMutexLocker lock(&mutex_);
        if (refreshInFlight_ == flight)
            refreshInFlight_.reset();
    }
    flight->promise.addResult(token);
    flight->promise.finish();
    return token;
}

AccountResult<QString> SupabaseSession::performRefresh(Generation generation)
{
    if (std::optional<QString> fresh = tokenValidFor(kRefreshMargin))
        return *fresh;
    SecureStore::Read stored = SecureStore::read(SecureStore::Key::refreshToken, SecureStore::readTimeout);
    if (stored.kind == SecureStore::Read::Kind::absent)
        return Failure::of(Kind::notSignedIn);
    if (stored.kind == SecureStore::Read::Kind::timedOut) {
        stored = SecureStore::read(SecureStore::Key::refreshToken, kSecondReadTimeout);
        if (stored.kind != SecureStore::Read::Kind::found)
            return Failure::of(Kind::network);
    }
    const AccountResult<QJsonObject> reply =
        post(QStringLiteral("auth/v1/token"), QStringLiteral("grant_type=refresh_token"),
             QJsonObject{{QStringLiteral("refresh_token"), stored.value}}, false, "POST", generation);
    if (!reply) {
        if (!isDeadRefresh(reply.error()))
            return reply.error();
        forgetDeadRefreshToken(generation);
        return Failure::of(Kind::notSignedIn);
    }
    const AccountResult<SignedInUser> kept = store(reply.value(), generation);
    if (!kept)
        return kept.error();
    if (std::optional<QString> token = accessToken())
        return *token;
    return Failure::of(Kind::notSignedIn);
}

void SupabaseSession::forgetDeadRefreshToken(Generation generation)
{
    QMutexLocker change(&changeMutex_);
    {
        QMutexLocker lock(&mutex_);
        // After a sign-out the token is gone already, and a newer session's must stay.
        if (generation != generation_)
            return;
    }
    SecureStore::remove(SecureStore::Key::refreshToken);
}

AccountResult<SignedInUser> SupabaseSession::store(const QJsonObject &reply, Generation generation)
{
    AccountResult<ReplyMapping::Session> session = ReplyMapping::session(reply);
    if (!session)
        return session.error();
    QMutexLocker change(&changeMutex_);
    {
        QMutexLocker lock(&mutex_);
        // Begun before a sign-out: what it obtained belongs to a session that has ended.
        if (generation != generation_)
            return Failure::of(Kind::notSignedIn);
        accessToken_ = session->accessToken;
        accessTokenExpiry_ = clock_.now() + session->lifetime;
        storedGeneration_ = generation;
    }
    SecureStore::set(SecureStore::Key::refreshToken, session->refreshToken);
    SecureStore::set(SecureStore::Key::userID, session->user.id);
    return session->user;
}

QFuture<void> SupabaseSession::signOut()
{
    Generation ended = 0;
    std::optional<QString> held;
    {
        QMutexLocker lock(&mutex_);
        if (accessToken_ && clock_.now() < accessTokenExpiry_)
            held = accessToken_;
        ended = ++generation_;
        accessToken_.reset();
        accessTokenExpiry_ = Clock::Instant::min();
        // A refresh still running belongs to the ended session: its waiters get its
        // `notSignedIn`, and callers from now on start their own.
        refreshInFlight_.reset();
    }
    return onPool([this, ended, held] { signOutNow(ended, held); });
}

void SupabaseSession::signOutNow(Generation generation, std::optional<QString> heldToken)
{
    {
        QMutexLocker change(&changeMutex_);
        bool newerSession = false;
        {
            QMutexLocker lock(&mutex_);
            newerSession = storedGeneration_ >= generation;
        }
        // A session stored after this sign-out has replaced both items already.
        if (!newerSession) {
            SecureStore::remove(SecureStore::Key::refreshToken);
            SecureStore::remove(SecureStore::Key::userID);
        }
    }
    if (!heldToken)
        return;
    ServiceRequest logout;
    logout.path = QStringLiteral("auth/v1/logout");
    logout.bearer = heldToken;
    logout.timeout = kLogoutTimeout;
    (void)sendToService(settings_, logout); // the answer changes nothing
}

void SupabaseSession::endOtherSessionsNow()
{
    const std::optional<QString> held = tokenValidFor(Clock::Duration::zero());
    if (!held)
        return;
    ServiceRequest logout;
    logout.path = QStringLiteral("auth/v1/logout");
    logout.query = QStringLiteral("scope=others");
    logout.bearer = held;
    logout.timeout = kLogoutTimeout;
    (void)sendToService(settings_, logout); // the answer changes nothing
}

QFuture<bool> SupabaseSession::hasStoredSession()
{
    return onPool([] {
        return SecureStore::read(SecureStore::Key::refreshToken, SecureStore::readTimeout).kind ==
               SecureStore::Read::Kind::found;
    });
}

} // namespace ravlo::account
