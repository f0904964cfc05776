// The browser sign-in of SupabaseSession with PKCE: the verifier and its challenge, the
// authorize address opened in the browser, the wait for the callback raced against the 300 s
// limit, and the one way a callback signs in: its code, exchanged with the verifier. A session's
// tokens in a callback are never taken (the presenter refuses such a callback): whoever learnt
// the state could hand in tokens of an account of their own, while a code signs in only with
// the verifier that never leaves this process. Every step writes its line of the sign-in trace;
// the verifier, the state and the callback's values never reach one.

#include "OAuth.h"
#include "ServiceRequest.h"
#include "SupabaseSession.h"
#include "Trace.h"
#include "WebAuthPresenter.h"

#include "base/Log.h"
#include "base/Telemetry.h"
#include "clock/Timer.h"
#include "tasks/Tasks.h"

#include <QMutexLocker>
#include <QPromise>
#include <QStringList>

namespace ravlo::account {

using Kind = Failure::Kind;

// One browser wait, raced on the GUI thread: the presenter's answer, the time limit, or the
// session's end settles it, whichever comes first; the sign-in's thread waits for the
// promise. Touched on the GUI thread only, but for the promise's future.
struct SupabaseSession::BrowserRace {
    QPromise<Result<QUrl, Failure>> promise;
    Timer *limit = nullptr;
    bool settled = false;
};

QFuture<AccountResult<SignedInUser>> SupabaseSession::signIn(Provider provider)
{
    quint64 attempt = 0;
    {
        QMutexLocker lock(&mutex_);
        attempt = ++browserAttempts_;
    }
    return onPool(
        [this, provider, attempt, generation = generation()] { return signInNow(provider, attempt, generation); });
}

void SupabaseSession::cancelSignIn()
{
    // Also a sign-in asked for whose browser step has not begun yet: it ends at that step.
    std::vector<std::shared_ptr<BrowserRace>> races;
    {
        QMutexLocker lock(&mutex_);
        cancelledAttempts_ = browserAttempts_;
        races = races_;
    }
    for (const std::shared_ptr<BrowserRace> &race : races) {
        if (!race->limit)
            settle(*race, Failure::of(Kind::cancelled));
    }
    presenter_.cancel();
}

AccountResult<SignedInUser> SupabaseSession::signInNow(Provider provider, quint64 attempt, Generation generation)
{
    const std::optional<QString> verifier = oauth::makeVerifier();
    const std::optional<QString> state = oauth::makeState();
    if (!verifier || !state) {
        qCCritical(Log::account()) << "the browser sign-in did not start: the random generator failed";
        return Failure::of(Kind::network);
    }
    const QString challenge = oauth::challenge(*verifier);
    Trace::signIn(QStringLiteral("oauth 1/9 start provider=") + textOf(provider));
    if (!serviceIsConfigured(settings_))
        return Failure::of(Kind::network); // nothing is opened either
    const QUrl authorize = oauth::authorizeURL(settings_.projectURL, provider, challenge, *state);
    if (!authorize.isValid()) {
        qCCritical(Log::account())
            << "the browser sign-in did not start: the project address gives no authorize address";
        return Failure::of(Kind::malformed);
    }
    Trace::signIn(QStringLiteral("oauth 2/9 authorize url built"));
    Trace::signIn(QStringLiteral("oauth 3/9 opening the browser, scheme=") + QLatin1String(oauth::kScheme));
    const Result<QUrl, Failure> callback = waitForBrowser(authorize, *state, attempt);
    if (!callback) {
        Trace::signIn(QStringLiteral("oauth 4/9 browser step FAILED: ") + callback.error().name());
        return callback.error();
    }
    Trace::signIn(QStringLiteral("oauth 4/9 browser came back"));
    return finishBrowserSignIn(provider, callback.value(), *verifier, generation);
}

AccountResult<SignedInUser> SupabaseSession::finishBrowserSignIn(Provider provider, const QUrl &callback,
                                                                 const QString &verifier, Generation generation)
{
    const std::map<QString, QString> values = oauth::callbackValues(callback.toString(QUrl::FullyEncoded));
    QStringList names; // std::map keeps them in ascending order
    for (const auto &entry : values)
        names.append(entry.first);
    const QString keys = names.join(u',');
    const QString scheme = callback.scheme().isEmpty() ? QStringLiteral("nil") : callback.scheme();
    Trace::signIn(QStringLiteral("oauth 5/9 callback parsed: scheme=%1 keys=%2").arg(scheme, keys));

    const auto value = [&](const char *name) -> std::optional<QString> {
        const auto found = values.find(QLatin1String(name));
        return found == values.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    if (const std::optional<QString> refusal = value("error_code") ? value("error_code") : value("error")) {
        qCCritical(Log::account()) << "the provider refused: <private>";
        return Failure::auth(*refusal);
    }
    if (const std::optional<QString> code = value("code")) {
        Trace::signIn(QStringLiteral("oauth 6/9 exchanging a pkce code"));
        const AccountResult<QJsonObject> reply =
            post(QStringLiteral("auth/v1/token"), QStringLiteral("grant_type=pkce"),
                 QJsonObject{{QStringLiteral("auth_code"), *code}, {QStringLiteral("code_verifier"), verifier}}, false,
                 "POST", generation);
        if (!reply)
            return reply.error();
        recordSignIn(provider, QStringLiteral("pkce"));
        Trace::signIn(QStringLiteral("oauth 7/9 pkce exchange returned"));
        AccountResult<SignedInUser> user = store(reply.value(), generation);
        if (!user)
            return user.error();
        Trace::signIn(QStringLiteral("oauth 9/9 signed in (pkce)"));
        return user;
    }
    qCCritical(Log::account()) << "the OAuth callback carried no code; keys: <private>";
    return Failure::of(Kind::malformed);
}

void SupabaseSession::recordSignIn(Provider provider, const QString &strategy)
{
    const TelemetryProperties properties{{QStringLiteral("provider"), textOf(provider)},
                                         {QStringLiteral("strategy"), strategy}};
    postToGui([this, properties] { telemetry_.capture(QStringLiteral("sign_in_succeeded"), properties); });
}

Result<QUrl, Failure> SupabaseSession::waitForBrowser(const QUrl &authorize, const QString &state, quint64 attempt)
{
    auto race = std::make_shared<BrowserRace>();
    race->promise.start();
    QFuture<Result<QUrl, Failure>> answer = race->promise.future();
    {
        QMutexLocker lock(&mutex_);
        if (closing_)
            return Failure::of(Kind::timedOut);
        if (attempt <= cancelledAttempts_)
            return Failure::of(Kind::cancelled);
        races_.push_back(race);
        // The presenter and the clock's timers belong to the GUI thread.
        QMetaObject::invokeMethod(
            this, [this, race, authorize, state] { startBrowserWait(race, authorize, state); }, Qt::QueuedConnection);
    }
    answer.waitForFinished();
    {
        QMutexLocker lock(&mutex_);
        std::erase(races_, race);
    }
    if (answer.resultCount() == 0)
        return Failure::of(Kind::timedOut);
    return answer.result();
}

void SupabaseSession::startBrowserWait(const std::shared_ptr<BrowserRace> &race, const QUrl &authorize,
                                       const QString &state)
{
    if (race->settled) // cancelled, or the session is closing
        return;
    race->limit = clock_.createTimer(this);
    race->limit->setSingleShot(true);
    connect(race->limit, &Timer::timeout, this, [this, race] {
        if (race->settled)
            return;
        settle(*race, Failure::of(Kind::timedOut));
        presenter_.abandon();
    });
    race->limit->start(kBrowserLimit);
    continueOn(presenter_.authenticate(authorize, QLatin1String(oauth::kScheme), state), this,
               [this, race](const Result<QUrl, Failure> &answer) { settle(*race, answer); });
}

void SupabaseSession::settle(BrowserRace &race, const Result<QUrl, Failure> &result)
{
    if (race.settled)
        return;
    race.settled = true;
    if (race.limit) {
        race.limit->stop();
        race.limit->deleteLater();
        race.limit = nullptr;
    }
    race.promise.addResult(result);
    race.promise.finish();
}

} // namespace ravlo::account
