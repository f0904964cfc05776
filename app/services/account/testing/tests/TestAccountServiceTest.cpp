/*
 * Sends real HTTPS requests to the in-memory account service and checks its replies, the state it
 * keeps and its log. The fixture owns one service per test and points RAVLO_TEST_CA_FILE at that
 * service's authority before the test body sends anything. Tests set up users and switches
 * directly on the service object, send requests through call or signIn, and read the JSON back
 * through object and errorCode. Tokens and codes taken from one reply go into the next request, so
 * the order of the calls within a test matters.
 */
#include "services/account/testing/TestAccountService.h"
#include "services/net/Https.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ravlo::testing {
namespace {

using net::HttpsReply;

// gtest builds a new fixture object for each test, so users, tokens, scripted replies and log
// entries do not carry over. The service member is constructed before SetUp runs, so its port and
// certificate file exist by then.
class TestAccountServiceTest : public ::testing::Test {
protected:
    // The environment is shared by the whole process and each service makes an authority of its
    // own, so the path has to be set anew for each test.
    void SetUp() override { qputenv("RAVLO_TEST_CA_FILE", service.caFile().toLocal8Bit()); }
    // Runs while the service still exists; without it, later tests in the process would inherit
    // the path of an authority whose service is gone.
    void TearDown() override { qunsetenv("RAVLO_TEST_CA_FILE"); }

    // A request as the account client makes it: the service's key, a JSON body, a bearer token
    // when one is given.
    HttpsReply call(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body = {},
                    const QString &bearer = {}) const
    {
        net::HttpsRequest request;
        request.method = method;
        request.url = QUrl(service.address() + pathAndQuery);
        // The key goes with every request made here, so a 401 that comes back through call is
        // about the bearer token and not about the key.
        request.headers = {{"apikey", service.publishableKey().toUtf8()}, {"Content-Type", "application/json"}};
        // An empty bearer leaves the header out altogether, so omitting the argument tests a
        // missing token rather than a blank one.
        if (!bearer.isEmpty())
            request.headers.push_back({"Authorization", "Bearer " + bearer.toUtf8()});
        // A GET goes out without a body. Other methods send their object even when it is empty, so
        // a logout carries "{}".
        if (method != "GET")
            request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // Blocks until the reply is there, which is why the test that holds a request calls this
        // from a second thread.
        return net::send(request);
    }

    HttpsReply signIn(const QString &email, const QString &password) const
    {
        // The service splits this at the "?": script, hold and requestsTo match on
        // "/auth/v1/token" alone, and the grant type is found in the logged query.
        return call("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
    }

    // A body that is not a JSON object, such as "[1,2]", gives an empty object, so later lookups
    // yield empty values instead of failing here.
    static QJsonObject object(const HttpsReply &reply) { return QJsonDocument::fromJson(reply.body).object(); }
    // Empty when the reply carries no "error_code", so comparing it with an expected code also
    // fails on a successful reply.
    static QString errorCode(const HttpsReply &reply) { return object(reply).value("error_code").toString(); }

    TestAccountService service;
};

TEST_F(TestAccountServiceTest, HasAKeyOfTheVendorsShapeAndAnAddressOfItsOwn)
{
    // The prefix has 15 characters, and the 31 after it make 46.
    EXPECT_EQ(service.publishableKey().size(), 46);
    EXPECT_TRUE(service.publishableKey().startsWith(QLatin1String("sb_publishable_")));
    EXPECT_TRUE(QUrl(service.address()).isValid());
    EXPECT_TRUE(service.address().startsWith(QLatin1String("https://127.0.0.1:")));
    // Requests are built as the address plus a path that begins with "/", so a path in the address
    // would end up in front of every request path.
    EXPECT_TRUE(QUrl(service.address()).path().isEmpty());
}

// A session with the password, the user it belongs to, and the refusals: a wrong password, a
// missing key, a missing or dead bearer token.
TEST_F(TestAccountServiceTest, SignsInWithThePasswordAndAnswersTheUserOfTheToken)
{
    const QString id = service.addUser(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    // fromString gives a null UUID for text it cannot parse, so a result that is not null shows
    // that the id has the form of a UUID.
    EXPECT_EQ(QUuid::fromString(id).isNull(), false);
    EXPECT_EQ(service.passwordOf(QStringLiteral("ada@example.com")), QStringLiteral("right horse"));

    const HttpsReply wrong = signIn(QStringLiteral("ada@example.com"), QStringLiteral("wrong horse"));
    EXPECT_EQ(wrong.status, 400);
    // Compares the whole object, so an additional key in the refusal fails the test as well as a
    // wrong value.
    EXPECT_EQ(
        object(wrong),
        QJsonObject({{"code", 400}, {"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}}));

    const HttpsReply right = signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    // Stops the test on failure, since the token read below means nothing without a session.
    ASSERT_EQ(right.status, 200);
    const QJsonObject session = object(right);
    EXPECT_EQ(session.value("token_type").toString(), QStringLiteral("bearer"));
    // The default, as setExpiresIn has not been called yet.
    EXPECT_EQ(session.value("expires_in").toDouble(), 3600.0);
    EXPECT_EQ(session.value("user").toObject().value("id").toString(), id);
    const QString accessToken = session.value("access_token").toString();
    EXPECT_FALSE(accessToken.isEmpty());
    EXPECT_FALSE(session.value("refresh_token").toString().isEmpty());
    EXPECT_TRUE(service.secretsIssued().contains(accessToken));

    const HttpsReply user = call("GET", "/auth/v1/user", {}, accessToken);
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(object(user).value("email").toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(call("GET", "/auth/v1/user").status, 401);
    EXPECT_EQ(call("GET", "/auth/v1/user", {}, QStringLiteral("made-up")).status, 401);

    // Built by hand because call adds the key to whatever it sends. The settings request needs no
    // bearer token, so the missing key is what causes this 401.
    net::HttpsRequest keyless;
    keyless.url = QUrl(service.address() + QStringLiteral("/auth/v1/settings"));
    EXPECT_EQ(net::send(keyless).status, 401);

    // nullopt has to remove the key and not send a null, because contains is true for a key whose
    // value is null.
    service.setExpiresIn(std::nullopt);
    EXPECT_FALSE(
        object(signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse"))).contains("expires_in"));
}

// A refresh token is good for one refresh: the second use is refused, the new one works, and one
// the service never issued is not found.
TEST_F(TestAccountServiceTest, TakesEachRefreshTokenOnce)
{
    service.addUser(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    const QString first = object(signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse")))
                              .value("refresh_token")
                              .toString();
    const auto refresh = [&](const QString &token) {
        return call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
    };
    const HttpsReply renewed = refresh(first);
    ASSERT_EQ(renewed.status, 200);
    const QString second = object(renewed).value("refresh_token").toString();
    // The refresh must hand out a different token; with the same one, the reuse check below could
    // not tell a spent token from a live one.
    EXPECT_NE(second, first);
    EXPECT_EQ(call("GET", "/auth/v1/user", {}, object(renewed).value("access_token").toString()).status, 200);

    // The first token was spent by the refresh above. The service tells a spent token from one it
    // never issued by different error codes.
    const HttpsReply again = refresh(first);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(errorCode(again), QStringLiteral("refresh_token_already_used"));
    // Also shows that the refused reuse did not end the session, since the token that replaced the
    // first one still works.
    EXPECT_EQ(refresh(second).status, 200);
    EXPECT_EQ(errorCode(refresh(QStringLiteral("never-issued"))), QStringLiteral("refresh_token_not_found"));
}

// The browser's step redirects with a code; the exchange wants the verifier whose challenge went
// out with it, and takes the code once.
TEST_F(TestAccountServiceTest, ExchangesAnAuthorizeCodeForTheVerifierOfItsChallenge)
{
    const QString id = service.addUser(QStringLiteral("grace@example.com"), QStringLiteral("a password"));
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::code, QStringLiteral("grace@example.com"));
    // 86 characters lie within the 43 to 128 that PKCE allows for a verifier.
    const QByteArray verifier(86, 'v');
    // The S256 challenge: 32 bytes of SHA-256 become 43 characters of base64url without padding,
    // so it can stand in the query without escaping.
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The 302 itself is examined and not followed, since its location has the app's own scheme,
    // which no web server answers.
    const HttpsReply redirect = call(
        "GET", QStringLiteral("/auth/v1/authorize?provider=apple&redirect_to=ravlo://auth-callback&code_challenge=") +
                   QString::fromLatin1(challenge) + QStringLiteral("&code_challenge_method=s256&state=st"));
    ASSERT_EQ(redirect.status, 302);
    // A missing location header becomes an empty URL, so the scheme check fails instead of an
    // empty optional being read.
    const QUrl callback(QString::fromUtf8(redirect.header("location").value_or("")));
    EXPECT_EQ(callback.scheme(), QStringLiteral("ravlo"));
    EXPECT_EQ(callback.host(), QStringLiteral("auth-callback"));
    const QUrlQuery query(callback);
    EXPECT_EQ(query.queryItemValue("state"), QStringLiteral("st"));
    const QString code = query.queryItemValue("code");
    ASSERT_FALSE(code.isEmpty());

    const auto exchange = [&](const QString &sentCode, const QByteArray &sentVerifier) {
        return call("POST", "/auth/v1/token?grant_type=pkce",
                    {{"auth_code", sentCode}, {"code_verifier", QString::fromLatin1(sentVerifier)}});
    };
    // The wrong verifier is tried first: the exchange after it still succeeds, so a failed attempt
    // does not use up the code.
    const HttpsReply wrong = exchange(code, QByteArray(86, 'w'));
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(errorCode(wrong), QStringLiteral("bad_code_verifier"));
    const HttpsReply right = exchange(code, verifier);
    ASSERT_EQ(right.status, 200);
    EXPECT_EQ(object(right).value("user").toObject().value("id").toString(), id);
    // The same code and verifier that just worked: the code is spent, so its flow is no longer
    // found.
    EXPECT_EQ(errorCode(exchange(code, verifier)), QStringLiteral("flow_state_not_found"));

    // An unsupported provider is answered with a plain 400 and not with a redirect that carries an
    // error.
    EXPECT_EQ(
        call("GET", "/auth/v1/authorize?provider=github&redirect_to=x:&code_challenge=c&code_challenge_method=s256")
            .status,
        400);
    // Here the provider is a supported one and the code_challenge is what is left out.
    EXPECT_EQ(call("GET", "/auth/v1/authorize?provider=apple&redirect_to=x:&code_challenge_method=s256").status, 400);
}

// The other two answers of the browser's step: the session's tokens in the fragment (live ones),
// or the provider's refusal.
TEST_F(TestAccountServiceTest, RedirectsWithTheSessionInTheFragmentOrARefusal)
{
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void; on a failure
    // the checks go on with whatever URL came back.
    const auto authorize = [&] {
        const HttpsReply reply = call("GET", "/auth/v1/authorize?provider=google&redirect_to=ravlo://auth-callback"
                                             "&code_challenge=c&code_challenge_method=s256");
        EXPECT_EQ(reply.status, 302);
        return QUrl(QString::fromUtf8(reply.header("location").value_or("")));
    };
    // No addUser precedes this, and the token handed out below still belongs to a user with this
    // address.
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::sessionInFragment,
                               QStringLiteral("new.user@example.com"));
    const QUrl withSession = authorize();
    // Built from the fragment's text, since a QUrlQuery made from the URL would read the part
    // after "?" while the tokens stand after "#".
    const QUrlQuery fragment(withSession.fragment());
    EXPECT_EQ(fragment.queryItemValue("expires_in"), QStringLiteral("3600"));
    EXPECT_EQ(fragment.queryItemValue("token_type"), QStringLiteral("bearer"));
    EXPECT_FALSE(fragment.queryItemValue("refresh_token").isEmpty());
    const HttpsReply user = call("GET", "/auth/v1/user", {}, fragment.queryItemValue("access_token"));
    EXPECT_EQ(object(user).value("email").toString(), QStringLiteral("new.user@example.com"));

    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::error, QStringLiteral("new.user@example.com"));
    // The refusal stands in the query, so here the URL itself is passed.
    const QUrlQuery refused(authorize());
    EXPECT_EQ(refused.queryItemValue("error"), QStringLiteral("access_denied"));
    EXPECT_EQ(refused.queryItemValue("error_code"), QStringLiteral("provider_disabled"));
    EXPECT_FALSE(refused.hasQueryItem("code"));
}

// Logging out with the scope "others" keeps the caller's session and ends the rest; without a
// scope it ends them all, refresh tokens included.
TEST_F(TestAccountServiceTest, EndsTheSessionsTheLogoutScopeNames)
{
    service.addUser(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    // Signs in anew on each call, so two calls give the same user two sessions with different
    // tokens.
    const auto open = [&] { return object(signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse"))); };
    const QJsonObject mine = open();
    const QJsonObject other = open();
    const QString myToken = mine.value("access_token").toString();
    EXPECT_EQ(call("POST", "/auth/v1/logout?scope=others", {}, myToken).status, 204);
    EXPECT_EQ(call("GET", "/auth/v1/user", {}, myToken).status, 200);
    // The other session's access token stops working at once, long before its 3600 seconds are
    // over.
    EXPECT_EQ(call("GET", "/auth/v1/user", {}, other.value("access_token").toString()).status, 401);

    EXPECT_EQ(call("POST", "/auth/v1/logout", {}, myToken).status, 204);
    EXPECT_EQ(call("GET", "/auth/v1/user", {}, myToken).status, 401);
    // This refresh token was never used, so its refusal comes from the logout and not from reuse.
    const HttpsReply refresh = call("POST", "/auth/v1/token?grant_type=refresh_token",
                                    {{"refresh_token", mine.value("refresh_token").toString()}});
    EXPECT_EQ(refresh.status, 400);
}

// Sign-up for a new address, a taken one and one that needs confirming; recovery by a mailed
// code; a password change; the providers; the feed address.
TEST_F(TestAccountServiceTest, AnswersTheOtherAccountRequestsAsTheClientReadsThem)
{
    // Drops the status, as the body tells the outcomes apart: an access token for a session, empty
    // "identities" for a taken address, one identity for an address still to be confirmed.
    const auto signUp = [&](const QString &email) {
        return object(call("POST", "/auth/v1/signup", {{"email", email}, {"password", "long enough"}}));
    };
    const QJsonObject signedUp = signUp(QStringLiteral("new@example.com"));
    EXPECT_TRUE(signedUp.contains("access_token"));
    EXPECT_EQ(service.passwordOf(QStringLiteral("new@example.com")), QStringLiteral("long enough"));
    const QJsonObject taken = signUp(QStringLiteral("new@example.com"));
    EXPECT_FALSE(taken.contains("access_token"));
    EXPECT_EQ(taken.value("identities"), QJsonArray());
    // Set after the first sign-up, which therefore still got its session.
    service.setSignUpNeedsConfirmation(true);
    const QJsonObject unconfirmed = signUp(QStringLiteral("later@example.com"));
    EXPECT_FALSE(unconfirmed.contains("access_token"));
    EXPECT_EQ(unconfirmed.value("identities").toArray().size(), 1);

    // The reply gives nothing away, so the test takes the code from the service object in place of
    // a mailbox.
    EXPECT_EQ(call("POST", "/auth/v1/recover", {{"email", "new@example.com"}}).body, "{}");
    const QString code = service.recoveryCodeFor(QStringLiteral("new@example.com"));
    ASSERT_FALSE(code.isEmpty());
    const auto verify = [&](const QString &token) {
        return call("POST", "/auth/v1/verify", {{"type", "recovery"}, {"email", "new@example.com"}, {"token", token}});
    };
    // A digit added to the real code is sure to differ from it. The attempt does not spend the
    // code, which works on the next line.
    const HttpsReply wrongCode = verify(code + QLatin1Char('0'));
    EXPECT_EQ(wrongCode.status, 403);
    EXPECT_EQ(errorCode(wrongCode), QStringLiteral("otp_expired"));
    const QString recovered = object(verify(code)).value("access_token").toString();
    ASSERT_FALSE(recovered.isEmpty());
    EXPECT_EQ(verify(code).status, 403); // a code is good once

    // The token is live, so this refusal is about the five-character password alone.
    const HttpsReply weak = call("PUT", "/auth/v1/user", {{"password", "short"}}, recovered);
    EXPECT_EQ(weak.status, 422);
    EXPECT_EQ(errorCode(weak), QStringLiteral("weak_password"));
    EXPECT_EQ(call("PUT", "/auth/v1/user", {{"password", "a new password"}}, recovered).status, 200);
    EXPECT_EQ(service.passwordOf(QStringLiteral("new@example.com")), QStringLiteral("a new password"));
    // Long enough to be accepted, so the missing token is what is refused.
    EXPECT_EQ(call("PUT", "/auth/v1/user", {{"password", "without a token"}}).status, 401);

    service.setExternalProviders({{"apple", false}, {"google", true}});
    EXPECT_EQ(object(call("GET", "/auth/v1/settings")).value("external"),
              QJsonObject({{"apple", false}, {"google", true}}));
    const auto feed = [&](const QString &bearer) {
        return call("POST", "/functions/v1/enterprise-download", {{"action", "feed"}}, bearer);
    };
    // The token from the recovery still works here, so the password change did not end the session
    // that made it.
    EXPECT_TRUE(QUrl(object(feed(recovered)).value("url").toString()).isValid());
    // A number is passed through as it is, which lets a test give the client a feed address of the
    // wrong type.
    service.setFeedUrl(42);
    EXPECT_EQ(object(feed(recovered)).value("url"), QJsonValue(42));
    EXPECT_EQ(feed({}).status, 401);
}

// A scripted reply answers the next request to its method and path only, in the order scripted,
// and leaves the service's state alone; the real answers come back after it.
TEST_F(TestAccountServiceTest, AnswersScriptedRepliesOnceEachInOrder)
{
    service.addUser(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    // The delay and content type left out here take the defaults of Reply.
    service.script("POST", "/auth/v1/token", {429, R"({"message":"slow down"})"});
    service.script("POST", "/auth/v1/token", {200, "[1,2]", {}, "application/json"});
    // Differs from the other two by its method alone, so it must stay unused while the three
    // sign-ins below are answered.
    service.script("GET", "/auth/v1/token", {500, "elsewhere", {}, "text/plain"});

    // The password is right, so the 429 can come from nothing but the script.
    const HttpsReply first = signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    EXPECT_EQ(first.status, 429);
    EXPECT_EQ(first.body, R"({"message":"slow down"})");
    const HttpsReply second = signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "[1,2]");
    const HttpsReply real = signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    EXPECT_EQ(real.status, 200);
    EXPECT_TRUE(object(real).contains("access_token"));
    // Two scripted answers and one real one: a scripted reply does not keep its request out of the
    // log.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/auth/v1/token")).size(), 3u);
}

// A held request waits in the server until it is released, then gets its usual answer.
TEST_F(TestAccountServiceTest, HoldsARequestUntilReleased)
{
    service.addUser(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    // Set before the client thread starts, else the request could be answered before the hold is
    // in place.
    service.hold("POST", "/auth/v1/token");
    // Atomic because the test reads it while the client thread may write it. The reply is a plain
    // object and is read only after join.
    std::atomic<bool> answered = false;
    HttpsReply reply;
    std::thread client([&] {
        reply = signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
        answered = true;
    });
    ASSERT_TRUE(service.waitUntilHeld());
    EXPECT_FALSE(answered); // it cannot be answered while held
    // A request is logged when it arrives, before it is answered.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/auth/v1/token")).size(), 1u);
    // Must come before join, since the client thread ends only once its request is answered.
    service.release();
    client.join();
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(object(reply).contains("access_token"));
    // A hold covers one request, so the same sign-in now goes straight through.
    EXPECT_EQ(signIn(QStringLiteral("ada@example.com"), QStringLiteral("right horse")).status, 200); // not held
}

// The log keeps every request with its method, path, query, headers (names in lower case) and
// body, answered or refused; the secrets include what was issued and what was sent.
TEST_F(TestAccountServiceTest, LogsEveryRequestAndKnowsItsSecrets)
{
    // Changes the service directly and sends no request, so the sign-in below is the first log
    // entry.
    service.addUser(QStringLiteral("ada@example.com"), QStringLiteral("right horse"));
    signIn(QStringLiteral("ada@example.com"), QStringLiteral("tried this"));
    call("GET", "/auth/v1/settings");
    // Returned by value, so the entries read below are unaffected by what the service does to its
    // log afterwards.
    const std::vector<TestAccountService::Request> requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, QStringLiteral("/auth/v1/token"));
    EXPECT_EQ(requests[0].query, QStringLiteral("grant_type=password"));
    // at throws when the header is missing, which fails the test. The lookup has to use lower case
    // although call sends "Content-Type".
    EXPECT_EQ(requests[0].headers.at("apikey"), service.publishableKey().toUtf8());
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object().value("password").toString(),
              QStringLiteral("tried this"));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_TRUE(requests[1].body.isEmpty());
    EXPECT_EQ(service.requestsTo(QStringLiteral("/auth/v1/settings")).size(), 1u);
    // One password came in through addUser and the other in a sign-in that was refused; both count
    // as secrets.
    EXPECT_TRUE(service.secretsIssued().contains(QStringLiteral("right horse")));
    EXPECT_TRUE(service.secretsIssued().contains(QStringLiteral("tried this")));

    service.clearLog();
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
} // namespace ravlo::testing
