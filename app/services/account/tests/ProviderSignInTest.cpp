/*
 * Runs the browser sign-in end to end: a session asks for the sign-in page, a fake launcher
 * records the address, and the test plays both the browser and the desktop that hands the callback
 * back. Control goes from the session's signIn() to the recorded authorize address, from there by
 * a real request to the local account service's redirect, and through the presenter into the
 * future that signIn() returned. The state value exists only in the recorded address, so a test
 * has to wait for that address before it can build or fetch a callback that matches. The outcome
 * is then checked from several sides: the user or failure, the keyring, the service's requests,
 * the trace, the log and the analytics.
 */
#include "SessionFixture.h"

#include "engine/protocol/tests/QtPrinters.h"
#include "services/account/OAuth.h"
#include "services/net/Https.h"

#include <QtConcurrent/QtConcurrentRun>

namespace ravlo::account::testing {
namespace {

const QString kEmail = QStringLiteral("ada@example.com");

// Adds the browser's part to the session fixture. A future from signIn() stays unfinished until a
// callback is accepted, the sign-in is cancelled, the clock is moved to the limit or the session
// goes away, so a helper hands in its callback before it awaits.
class ProviderSignInTest : public SessionTest {
protected:
    // The authorize address the browser was next asked to open.
    QUrl opened()
    {
        // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value; the
        // check below returns an empty address in its place, so that back() is not called on an
        // empty list.
        EXPECT_TRUE(waitUntil([&] { return browserOpened().size() > seen_; }, 60s)) << "no browser was opened";
        if (browserOpened().size() <= seen_)
            return {};
        // Moves past everything recorded so far and not by one: if two addresses had come since
        // the last call, the older would be skipped.
        seen_ = browserOpened().size();
        return browserOpened().back();
    }

    QString stateOf(const QUrl &authorize) const
    {
        // Decoded, so that it compares with the plain state text; a caller that puts it into an
        // address encodes it again.
        return QUrlQuery(authorize).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }

    // What the browser does: fetch the authorize address and follow the service's redirect to
    // the callback address, which the desktop hands to the application.
    QString redirectOf(const QUrl &authorize)
    {
        net::HttpsRequest request;
        request.url = authorize;
        request.headers.push_back({"apikey", service.publishableKey().toUtf8()});
        // net::send returns the reply itself, so it runs on a pool thread while this one awaits
        // the future.
        QFuture<net::HttpsReply> fetched = QtConcurrent::run([request] { return net::send(request); });
        const net::HttpsReply reply = await(fetched);
        // The redirect itself is wanted: its target has the ravlo scheme, so the request must end
        // at the 302 and not follow it.
        EXPECT_EQ(reply.status, 302) << reply.problem.toStdString();
        // Without a location header this is an empty text, which holds no callback values.
        return QString::fromUtf8(reply.header("location").value_or(QByteArray()));
    }

    // The browser sign-in with the service's own answer for `answer`.
    AccountResult<SignedInUser> signInThroughTheService(TestAccountService::AuthorizeAnswer answer)
    {
        // Set before the redirect is fetched, since that fetch is what makes the service answer.
        service.setAuthorizeAnswer(answer, kEmail);
        QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
        // Works from the inside out: wait for the address, fetch its redirect, then deliver the
        // callback, all before the await.
        presenter.receiveCallback(redirectOf(opened()));
        return await(user);
    }

    // The browser sign-in ended by `callback` (its "state" item added).
    AccountResult<SignedInUser> signInWithCallback(const QString &callback)
    {
        QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::apple);
        const QString state = QString::fromLatin1(QUrl::toPercentEncoding(stateOf(opened())));
        QString address = callback;
        const qsizetype hash = address.indexOf(u'#');
        const QString item = QStringLiteral("state=") + state;
        if (hash < 0)
            address += (address.contains(u'?') ? u'&' : u'?') + item;
        else
            address.insert(hash, (address.left(hash).contains(u'?') ? u'&' : u'?') + item);
        presenter.receiveCallback(address);
        return await(user);
    }

    // The analytics events reach the GUI thread after the sign-in's thread posted them.
    bool eventsArrived(size_t count)
    {
        // Returns as soon as `count` events are there, so a test that wants an exact number checks
        // the size afterwards.
        return waitUntil([&] { return telemetry.events.size() >= count; }, 60s);
    }

    QStringList oauthTrace() const
    {
        QStringList lines;
        for (const QString &line : traceLines())
            if (line.startsWith("oauth "))
                lines.append(line);
        return lines;
    }

    qsizetype seen_ = 0; // the addresses opened() has given
};

TEST_F(ProviderSignInTest, ACodeIsExchangedOnceWithTheVerifierWhoseChallengeWentOut)
{
    const QString id = service.addUser(kEmail, QStringLiteral("unused password"));
    ThreadSafeLog log;
    const AccountResult<SignedInUser> user = signInThroughTheService(TestAccountService::AuthorizeAnswer::code);
    ASSERT_TRUE(user.ok()) << user.error().name().toStdString();
    EXPECT_EQ(user.value(), (SignedInUser{id, kEmail}));
    EXPECT_TRUE(session->accessToken().has_value());
    EXPECT_EQ(stored(SecureStore::Key::userID), id);

    const QUrl authorize = browserOpened().back();
    const QUrlQuery query(authorize);
    EXPECT_EQ(query.queryItemValue("provider"), "google");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "s256");
    const auto exchanges = service.requestsTo(QStringLiteral("/auth/v1/token"));
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].query, "grant_type=pkce");
    // The exchange happens before there is a session, so it has no access token to send; the code
    // and the verifier are its proof.
    EXPECT_EQ(exchanges[0].headers.count("authorization"), 0u);
    const QJsonObject body = bodyOf(exchanges[0]);
    EXPECT_EQ(body.keys(), (QStringList{"auth_code", "code_verifier"}));
    // The address carried only the challenge. Hashing the verifier from the exchange must give
    // that same text, which shows that both came from one pair.
    EXPECT_EQ(oauth::challenge(body.value("code_verifier").toString()), query.queryItemValue("code_challenge"));
    EXPECT_TRUE(service.secretsIssued().contains(body.value("auth_code").toString()));
    // The code, the verifier, the state and the tokens reach neither the trace nor the log.
    QStringList secrets = service.secretsIssued();
    // The service knows only the secrets it issued; the verifier and the state are added by hand.
    secrets << body.value("code_verifier").toString() << stateOf(authorize);
    for (const QString &secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(traceText().contains(secret));
        EXPECT_FALSE(log.all().contains(secret));
    }

    ASSERT_TRUE(eventsArrived(1));
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].name, "sign_in_succeeded");
    EXPECT_EQ(telemetry.events[0].properties,
              (TelemetryProperties{{"provider", QStringLiteral("google")}, {"strategy", QStringLiteral("pkce")}}));
    EXPECT_TRUE(telemetry.events[0].onGuiThread);

    const QStringList trace = oauthTrace();
    // The first four lines and the last six are checked. At least 11 lines keep the two groups
    // apart with one or more between them, whose number is left open, and make the indexes below
    // valid.
    ASSERT_GE(trace.size(), 11) << trace.join('\n').toStdString();
    EXPECT_EQ(trace[0], "oauth 1/9 start provider=google");
    EXPECT_EQ(trace[1], "oauth 2/9 authorize url built");
    EXPECT_EQ(trace[2], "oauth 3/9 opening the browser, scheme=ravlo");
    EXPECT_TRUE(trace[3].startsWith("oauth 3a/9 "));
    const QStringList tail = trace.mid(trace.size() - 6);
    // The callback's line gives the names of its values and not the values, which keeps the code
    // and the state out of the trace.
    EXPECT_EQ(tail, (QStringList{
                        "oauth 3d/9 completion fired: gotCallback=true error=none", "oauth 4/9 browser came back",
                        "oauth 5/9 callback parsed: scheme=ravlo keys=code,state", "oauth 6/9 exchanging a pkce code",
                        "oauth 7/9 pkce exchange returned", "oauth 9/9 signed in (pkce)"}));
}

// A service that answers with the session in the address's fragment: the desktop would have
// put its tokens on the command line of the `ravlo` it starts. RAVLO takes no session that way:
// the callback is refused, nothing is asked of the service, nothing reaches the keyring, and
// the sign-in waits on for a code.
TEST_F(ProviderSignInTest, ASessionInTheFragmentNeverReachesTheKeyring)
{
    service.addUser(kEmail, QStringLiteral("unused password"));
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::sessionInFragment, kEmail);
    ThreadSafeLog log;
    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
    const QString callback = redirectOf(opened());
    // Makes sure that the service really answered with tokens; otherwise the refusal below would
    // have been tested on some other callback.
    ASSERT_TRUE(oauth::callbackValues(callback).contains(QStringLiteral("refresh_token"))) << callback.toStdString();
    presenter.receiveCallback(callback);

    // The line names the keys in sorted order, "state" among them, and none of their values.
    EXPECT_EQ(refusals(log), QStringList{refusalLine("access_token,expires_in,refresh_token,state,token_type")});
    EXPECT_TRUE(presenter.isWaiting());
    EXPECT_FALSE(user.isFinished());
    EXPECT_EQ(keyring.itemCount(), 0);
    EXPECT_FALSE(session->accessToken().has_value());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/user")).empty());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/token")).empty());
    // Must come before the cancel, which writes an "oauth 4/9" line of its own for the failed
    // browser step.
    EXPECT_FALSE(traceText().contains("oauth 4/9"));

    // The refusal left the sign-in waiting, so something has to end it before the future can be
    // awaited.
    session->cancelSignIn();
    const AccountResult<SignedInUser> given = await(user);
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error(), Failure::of(Kind::cancelled));
    EXPECT_EQ(keyring.itemCount(), 0);
    EXPECT_TRUE(telemetry.events.empty());
    for (const QString &secret : service.secretsIssued()) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(traceText().contains(secret));
        EXPECT_FALSE(log.all().contains(secret));
    }
}

// The forged callback: another local program has read the waiting sign-in's state (from the
// browser's command line, say) and hands in that state with the tokens of an account of its own,
// in every form a callback can carry them. Each is refused, and the sign-in waits on; the
// user's own callback then signs the user in, with the user's session in the keyring.
TEST_F(ProviderSignInTest, ACallbackWithTheStateAndAnAttackersTokensIsRefusedAndTheSignInWaitsOn)
{
    const QString victim = service.addUser(kEmail, QStringLiteral("unused password"));
    service.addUser(QStringLiteral("mallory@example.com"), QStringLiteral("mallory's password"));
    const QJsonObject stolen = sessionOf(QStringLiteral("mallory@example.com"), QStringLiteral("mallory's password"));
    const QString access = stolen.value("access_token").toString();
    const QString refresh = stolen.value("refresh_token").toString();
    ASSERT_FALSE(access.isEmpty());
    ASSERT_FALSE(refresh.isEmpty());
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::code, kEmail);
    // Cleared after the other account's tokens were obtained, so that the request list starts
    // empty for the checks in the loop.
    service.clearLog();
    ThreadSafeLog log;

    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
    const QUrl authorize = opened();
    const QString state = QString::fromLatin1(QUrl::toPercentEncoding(stateOf(authorize)));
    // Both values go into one arg() call, which fills the two places in a single pass. With
    // chained calls, an encoded "%2F" in the access token would be taken for the place "%2" and be
    // overwritten by the refresh token.
    const QString tokens = QStringLiteral("access_token=%1&refresh_token=%2")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(access)),
                                    QString::fromLatin1(QUrl::toPercentEncoding(refresh)));
    struct Case {
        QString address;
        QString keys;
    };
    // Every address carries the right state, so the tokens alone cause the refusal. One token is
    // enough, in the query or in the fragment, and a code beside the tokens does not help.
    const Case cases[] = {
        {"ravlo://auth-callback#" + tokens + "&expires_in=3600&token_type=bearer&state=" + state,
         "access_token,expires_in,refresh_token,state,token_type"},
        {"ravlo://auth-callback?" + tokens + "&state=" + state, "access_token,refresh_token,state"},
        {"ravlo://auth-callback?code=mallorys-code&state=" + state + "#" + tokens,
         "access_token,code,refresh_token,state"},
        {"ravlo://auth-callback?refresh_token=" + QString::fromLatin1(QUrl::toPercentEncoding(refresh)) +
             "&state=" + state,
         "refresh_token,state"},
        {"ravlo://auth-callback#access_token=" + QString::fromLatin1(QUrl::toPercentEncoding(access)) +
             "&state=" + state,
         "access_token,state"},
    };
    // One log spans all the cases, so the expected list grows with them: after the third callback
    // it holds three lines, which shows that each was refused exactly once.
    QStringList expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        presenter.receiveCallback(c.address);
        expected.append(refusalLine(c.keys));
        EXPECT_EQ(refusals(log), expected);
        EXPECT_TRUE(presenter.isWaiting());
        EXPECT_FALSE(user.isFinished());
        EXPECT_EQ(keyring.itemCount(), 0);
        EXPECT_FALSE(session->accessToken().has_value());
        EXPECT_TRUE(service.requests().empty());
    }

    // Fetched only now, so that the loop could require an empty request list. It is the same
    // sign-in with the same state, still waiting after the refusals.
    presenter.receiveCallback(redirectOf(authorize));
    const AccountResult<SignedInUser> signedIn = await(user);
    ASSERT_TRUE(signedIn.ok()) << signedIn.error().name().toStdString();
    EXPECT_EQ(signedIn.value(), (SignedInUser{victim, kEmail}));
    EXPECT_EQ(stored(SecureStore::Key::userID), victim);
    EXPECT_NE(stored(SecureStore::Key::refreshToken), refresh);
    EXPECT_NE(session->accessToken(), access);
    // One exchange in all: the code that came with the tokens in the third case was never sent to
    // the service.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/auth/v1/token")).size(), 1u);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/user")).empty());
    EXPECT_FALSE(log.all().contains(access));
    EXPECT_FALSE(log.all().contains(refresh));
    EXPECT_FALSE(log.all().contains(stateOf(authorize)));
}

// An error beats a code, and "error_code" beats "error" as the failure's code; only a callback
// with a code and no error reaches the service.
TEST_F(ProviderSignInTest, TheCallbacksValuesDecideTheBranchInTheirOrderOfPrecedence)
{
    service.addUser(kEmail, QStringLiteral("unused password"));
    struct Case {
        const char *callback;
        Failure expected;
        int exchanges;      // requests to auth/v1/token
        int userChecks;     // requests to auth/v1/user
        const char *logged; // the error line, or none
    };
    // The last two both lack a code: "expires_in" and "token_type" are not tokens, so that
    // callback is parsed and not refused, and "code" without "=" counts as absent. The unknown
    // code is the one the service itself turns down, and it logs no error line.
    const Case cases[] = {
        {"ravlo://auth-callback?error=access_denied&error_code=provider_disabled", Failure::auth("provider_disabled"),
         0, 0, "the provider refused: <private>"},
        {"ravlo://auth-callback?error=access_denied&code=c0de", Failure::auth("access_denied"), 0, 0,
         "the provider refused: <private>"},
        {"ravlo://auth-callback?code=unknown", Failure::auth("flow_state_not_found"), 1, 0, nullptr},
        {"ravlo://auth-callback#expires_in=3600&token_type=bearer", Failure::of(Kind::malformed), 0, 0,
         "the OAuth callback carried no code; keys: <private>"},
        {"ravlo://auth-callback?code", Failure::of(Kind::malformed), 0, 0,
         "the OAuth callback carried no code; keys: <private>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.callback);
        // Cleared for each case, as the counts below are per callback.
        service.clearLog();
        ThreadSafeLog log;
        const AccountResult<SignedInUser> user = signInWithCallback(QString::fromLatin1(c.callback));
        ASSERT_FALSE(user.ok());
        EXPECT_EQ(user.error(), c.expected)
            << user.error().name().toStdString() << " " << user.error().code.toStdString();
        EXPECT_EQ(int(service.requestsTo(QStringLiteral("/auth/v1/token")).size()), c.exchanges);
        EXPECT_EQ(int(service.requestsTo(QStringLiteral("/auth/v1/user")).size()), c.userChecks);
        const QStringList errors = log.account(QtCriticalMsg);
        EXPECT_EQ(errors, c.logged ? QStringList{QString::fromLatin1(c.logged)} : QStringList{});
        EXPECT_FALSE(session->accessToken().has_value());
        EXPECT_EQ(keyring.itemCount(), 0);
        // Unlike a callback refused for its tokens, each of these ends the wait.
        EXPECT_FALSE(presenter.isWaiting());
    }
    // A refused exchange records no event.
    EXPECT_TRUE(telemetry.events.empty());
}

TEST_F(ProviderSignInTest, TheBrowserStepEndsAfterThreeHundredSecondsOfTheClockOrWhenCancelled)
{
    QFuture<AccountResult<SignedInUser>> timedOut = session->signIn(Provider::google);
    // Waits until the browser step has begun before the clock is moved, as its limit counts from
    // that step: 299 s leave it waiting, and one more makes 300.
    opened();
    ASSERT_TRUE(presenter.isWaiting());
    clock.advance(299s);
    EXPECT_FALSE(timedOut.isFinished());
    clock.advance(1s);
    const AccountResult<SignedInUser> late = await(timedOut);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), Failure::of(Kind::timedOut));
    EXPECT_FALSE(presenter.isWaiting());
    // Polled, as the timer may be released a little after the future has finished.
    EXPECT_TRUE(waitUntil([&] { return clock.activeTimerCount() == 0; }, 60s));
    EXPECT_TRUE(oauthTrace().contains("oauth 4/9 browser step FAILED: timedOut"));

    QFuture<AccountResult<SignedInUser>> cancelled = session->signIn(Provider::apple);
    const QUrl authorize = opened();
    // The second sign-in opened an address of its own; `seen_` stood at 1, so opened() could not
    // give the first one again.
    ASSERT_EQ(browserOpened().size(), 2);
    session->cancelSignIn();
    const AccountResult<SignedInUser> given = await(cancelled);
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error(), Failure::of(Kind::cancelled));
    EXPECT_TRUE(oauthTrace().contains("oauth 4/9 browser step FAILED: cancelled"));
    EXPECT_TRUE(waitUntil([&] { return clock.activeTimerCount() == 0; }, 60s));
    // A callback that comes after the end counts for nothing.
    presenter.receiveCallback(QStringLiteral("ravlo://auth-callback?code=x&state=") + stateOf(authorize));
    // Covers the whole test: neither ended sign-in, nor the late callback with its matching state,
    // asked the service for anything.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(session->accessToken().has_value());
}

TEST_F(ProviderSignInTest, ACancelBeforeTheBrowserOpensEndsTheSignInWithoutOpeningIt)
{
    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
    session->cancelSignIn(); // in the same turn of the event loop: the browser step has not begun
    const AccountResult<SignedInUser> given = await(user);
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error(), Failure::of(Kind::cancelled));
    // Looks at every program the launcher ran, so no other way of opening the page goes unnoticed.
    EXPECT_TRUE(launcher.ran().isEmpty());
    EXPECT_FALSE(presenter.isWaiting());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ProviderSignInTest, ASessionDestroyedDuringTheBrowserStepEndsItsWait)
{
    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
    opened();
    session.reset(); // must not wait for the browser
    // Checked without an await: destroying the session has to finish the future before reset()
    // returns. The future keeps its own result, so it can still be read once the session is gone.
    ASSERT_TRUE(user.isFinished());
    ASSERT_FALSE(user.result().ok());
    // This end is reported as timedOut, though the clock has not moved and nobody cancelled.
    EXPECT_EQ(user.result().error(), Failure::of(Kind::timedOut));
    EXPECT_FALSE(presenter.isWaiting());
}

} // namespace
} // namespace ravlo::account::testing
