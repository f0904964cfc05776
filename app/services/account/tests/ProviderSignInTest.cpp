#include "SessionFixture.h"

#include "services/account/OAuth.h"
#include "services/net/Https.h"

#include <QTcpServer>
#include <QtConcurrent/QtConcurrentRun>

namespace ravlo::account::testing {
namespace {

const QString kEmail = QStringLiteral("ada@example.com");

class ProviderSignInTest : public SessionTest {
protected:
    // The authorize address the browser was next asked to open.
    QUrl opened()
    {
        EXPECT_TRUE(waitUntil([&] { return browserOpened().size() > seen_; }, 60s)) << "no browser was opened";
        if (browserOpened().size() <= seen_)
            return {};
        seen_ = browserOpened().size();
        return browserOpened().back();
    }

    QString stateOf(const QUrl &authorize) const
    {
        return QUrlQuery(authorize).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }

    // What the browser does: fetch the authorize address and follow the service's redirect to
    // the callback address, which the desktop hands to the application.
    QString redirectOf(const QUrl &authorize)
    {
        net::HttpsRequest request;
        request.url = authorize;
        request.headers.push_back({"apikey", service.publishableKey().toUtf8()});
        QFuture<net::HttpsReply> fetched = QtConcurrent::run([request] { return net::send(request); });
        const net::HttpsReply reply = await(fetched);
        EXPECT_EQ(reply.status, 302) << reply.problem.toStdString();
        return QString::fromUtf8(reply.header("location").value_or(QByteArray()));
    }

    // The browser sign-in with the service's own answer for `answer`.
    AccountResult<SignedInUser> signInThroughTheService(TestAccountService::AuthorizeAnswer answer)
    {
        service.setAuthorizeAnswer(answer, kEmail);
        QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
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
    EXPECT_EQ(exchanges[0].headers.count("authorization"), 0u);
    const QJsonObject body = bodyOf(exchanges[0]);
    EXPECT_EQ(body.keys(), (QStringList{"auth_code", "code_verifier"}));
    EXPECT_EQ(oauth::challenge(body.value("code_verifier").toString()), query.queryItemValue("code_challenge"));
    EXPECT_TRUE(service.secretsIssued().contains(body.value("auth_code").toString()));
    // The code, the verifier, the state and the tokens reach neither the trace nor the log.
    QStringList secrets = service.secretsIssued();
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
    ASSERT_GE(trace.size(), 11) << trace.join('\n').toStdString();
    EXPECT_EQ(trace[0], "oauth 1/9 start provider=google");
    EXPECT_EQ(trace[1], "oauth 2/9 authorize url built");
    EXPECT_EQ(trace[2], "oauth 3/9 opening the browser, scheme=ravlo");
    EXPECT_TRUE(trace[3].startsWith("oauth 3a/9 "));
    const QStringList tail = trace.mid(trace.size() - 6);
    EXPECT_EQ(tail, (QStringList{
                        "oauth 3d/9 completion fired: gotCallback=true error=none", "oauth 4/9 browser came back",
                        "oauth 5/9 callback parsed: scheme=ravlo keys=code,state", "oauth 6/9 exchanging a pkce code",
                        "oauth 7/9 pkce exchange returned", "oauth 9/9 signed in (pkce)"}));
}

TEST_F(ProviderSignInTest, ASessionInTheFragmentIsAdoptedAfterTheServiceKnowsItsToken)
{
    const QString id = service.addUser(kEmail, QStringLiteral("unused password"));
    const AccountResult<SignedInUser> user =
        signInThroughTheService(TestAccountService::AuthorizeAnswer::sessionInFragment);
    ASSERT_TRUE(user.ok()) << user.error().name().toStdString();
    EXPECT_EQ(user->id, id);
    EXPECT_EQ(session->accessTokenExpiry(), clock.now() + 3600s);
    EXPECT_TRUE(stored(SecureStore::Key::refreshToken).has_value());
    const auto users = service.requestsTo(QStringLiteral("/auth/v1/user"));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].method, "GET");
    EXPECT_EQ(users[0].headers.at("authorization"), "Bearer " + session->accessToken()->toUtf8());
    EXPECT_EQ(users[0].headers.count("content-type"), 0u);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/token")).empty());
    ASSERT_TRUE(eventsArrived(1));
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(std::get<QString>(telemetry.events[0].properties.at("strategy")), "implicit");
    const QStringList trace = oauthTrace();
    ASSERT_GE(trace.size(), 3);
    EXPECT_EQ(trace.mid(trace.size() - 3),
              (QStringList{
                  "oauth 5/9 callback parsed: scheme=ravlo keys=access_token,expires_in,refresh_token,state,token_type",
                  "oauth 6/9 adopting a session from the fragment", "oauth 9/9 signed in (implicit)"}));
}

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
    const Case cases[] = {
        {"ravlo://auth-callback?error=access_denied&error_code=provider_disabled", Failure::auth("provider_disabled"),
         0, 0, "the provider refused: <private>"},
        {"ravlo://auth-callback?error=access_denied&code=c0de", Failure::auth("access_denied"), 0, 0,
         "the provider refused: <private>"},
        {"ravlo://auth-callback?code=unknown#access_token=a&refresh_token=r", Failure::auth("flow_state_not_found"), 1,
         0, nullptr},
        {"ravlo://auth-callback#access_token=a&expires_in=3600", Failure::of(Kind::malformed), 0, 0,
         "the OAuth callback carried neither a code nor a session; keys: <private>"},
        {"ravlo://auth-callback?code#access_token=a", Failure::of(Kind::malformed), 0, 0,
         "the OAuth callback carried neither a code nor a session; keys: <private>"},
        {"ravlo://auth-callback#access_token=not-issued&refresh_token=r&expires_in=soon",
         Failure::of(Kind::unauthorized), 0, 1, "the callback's token was refused (401)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.callback);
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
        EXPECT_FALSE(presenter.isWaiting());
    }
    // Only the adoption records the event before its request; a refused exchange records none.
    ASSERT_TRUE(eventsArrived(1));
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(std::get<QString>(telemetry.events[0].properties.at("strategy")), "implicit");
}

TEST_F(ProviderSignInTest, AnAdoptedTokenThatTheServiceRefusesIsLoggedWithItsStatus)
{
    struct Case {
        const char *name;
        std::optional<TestAccountService::Reply> scripted;
        Failure expected;
        QStringList logged;
    };
    const Case cases[] = {
        {"401",
         TestAccountService::Reply{401, "{}"},
         Failure::of(Kind::unauthorized),
         {"the callback's token was refused (401)"}},
        {"500",
         TestAccountService::Reply{500, "{}"},
         Failure::of(Kind::malformed),
         {"the callback's token was refused (500)"}},
        {"200 not an object",
         TestAccountService::Reply{200, "[]"},
         Failure::of(Kind::malformed),
         {"the callback's token was refused (200)"}},
    };
    service.addUser(kEmail, QStringLiteral("unused password"));
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::sessionInFragment, kEmail);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.script("GET", QStringLiteral("/auth/v1/user"), *c.scripted);
        ThreadSafeLog log;
        QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
        presenter.receiveCallback(redirectOf(opened()));
        const AccountResult<SignedInUser> result = await(user);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.expected);
        EXPECT_EQ(log.account(QtCriticalMsg), c.logged);
        EXPECT_EQ(keyring.itemCount(), 0);
    }
    // The analytics event is recorded before the adoption, so each failure has one.
    ASSERT_TRUE(eventsArrived(std::size(cases)));
    EXPECT_EQ(telemetry.events.size(), std::size(cases));
}

TEST_F(ProviderSignInTest, AnAdoptionThatFailsInTransportLogsNothing)
{
    // A project address where nothing listens: the browser step needs no request, the
    // adoption's user request fails to connect.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    session =
        makeSession(AccountSettings{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)), service.publishableKey()});
    ThreadSafeLog log;
    const AccountResult<SignedInUser> user = signInWithCallback("ravlo://auth-callback#access_token=a&refresh_token=r");
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error(), Failure::of(Kind::network));
    EXPECT_TRUE(log.account(QtCriticalMsg).isEmpty());
    EXPECT_EQ(keyring.itemCount(), 0);
}

TEST_F(ProviderSignInTest, TheBrowserStepEndsAfterThreeHundredSecondsOfTheClockOrWhenCancelled)
{
    QFuture<AccountResult<SignedInUser>> timedOut = session->signIn(Provider::google);
    opened();
    ASSERT_TRUE(presenter.isWaiting());
    clock.advance(299s);
    EXPECT_FALSE(timedOut.isFinished());
    clock.advance(1s);
    const AccountResult<SignedInUser> late = await(timedOut);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), Failure::of(Kind::timedOut));
    EXPECT_FALSE(presenter.isWaiting());
    EXPECT_TRUE(waitUntil([&] { return clock.activeTimerCount() == 0; }, 60s));
    EXPECT_TRUE(oauthTrace().contains("oauth 4/9 browser step FAILED: timedOut"));

    QFuture<AccountResult<SignedInUser>> cancelled = session->signIn(Provider::apple);
    const QUrl authorize = opened();
    ASSERT_EQ(browserOpened().size(), 2);
    session->cancelSignIn();
    const AccountResult<SignedInUser> given = await(cancelled);
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error(), Failure::of(Kind::cancelled));
    EXPECT_TRUE(oauthTrace().contains("oauth 4/9 browser step FAILED: cancelled"));
    EXPECT_TRUE(waitUntil([&] { return clock.activeTimerCount() == 0; }, 60s));
    // A callback that comes after the end counts for nothing.
    presenter.receiveCallback(QStringLiteral("ravlo://auth-callback?code=x&state=") + stateOf(authorize));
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
    EXPECT_TRUE(launcher.ran().isEmpty());
    EXPECT_FALSE(presenter.isWaiting());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ProviderSignInTest, ASessionDestroyedDuringTheBrowserStepEndsItsWait)
{
    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
    opened();
    session.reset(); // must not wait for the browser
    ASSERT_TRUE(user.isFinished());
    ASSERT_FALSE(user.result().ok());
    EXPECT_EQ(user.result().error(), Failure::of(Kind::timedOut));
    EXPECT_FALSE(presenter.isWaiting());
}

} // namespace
} // namespace ravlo::account::testing
