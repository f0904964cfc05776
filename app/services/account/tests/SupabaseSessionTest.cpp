/*
 * Drives a session through sign-in, sign-up, password reset, refresh, sign-out and restart, and
 * checks the outcome from several sides: the returned result, the tokens in memory, the items in
 * the keyring and the requests the local service received. SessionTest gives each test its own
 * service, manual clock and keyring, so the steps inside one test share state while separate tests
 * do not. A token goes stale when the test advances the clock. Failures come from a scripted
 * reply, which answers one request and is then used up, and races come from holding a request
 * until the test releases it. Calls return futures, and await() runs the event loop until they
 * finish.
 */
#include "SessionFixture.h"

#include <QTcpServer>

namespace ravlo::account::testing {
namespace {

// The same values as the defaults of signedIn(), so a test can sign in through that helper and
// then look the user up with these constants. Changing one side alone would break checks such as
// passwordOf(kEmail).
const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The body of a refusal. Its "code" stays 400 even where the test sends it with status 401 or 422,
// so what a test expects rests on the reply's HTTP status and on "error_code", not on that number.
QByteArray errorCode(const char *code)
{
    return json({{QStringLiteral("code"), 400}, {QStringLiteral("error_code"), QLatin1String(code)}});
}

TEST_F(SessionTest, APasswordSignInKeepsTheTokenInMemoryAndTheSessionInTheKeyring)
{
    const QString id = service.addUser(kEmail, kPassword);
    const AccountResult<SignedInUser> user = await(session->signIn(kEmail, kPassword));
    ASSERT_TRUE(user.ok()) << user.error().name().toStdString();
    EXPECT_EQ(user.value(), (SignedInUser{id, kEmail}));
    ASSERT_TRUE(session->accessToken().has_value());
    // The token's text cannot be known beforehand, so the test asks whether the service issued it.
    // The refresh token in the keyring is checked the same way.
    EXPECT_TRUE(service.secretsIssued().contains(*session->accessToken()));
    // The manual clock does not move during the sign-in, so the expiry can be compared exactly
    // instead of within a tolerance.
    EXPECT_EQ(session->accessTokenExpiry(), clock.now() + 3600s);
    EXPECT_EQ(stored(SecureStore::Key::userID), id);
    ASSERT_TRUE(stored(SecureStore::Key::refreshToken).has_value());
    EXPECT_TRUE(service.secretsIssued().contains(*stored(SecureStore::Key::refreshToken)));
    EXPECT_TRUE(await(session->hasStoredSession()));

    const std::vector<TestAccountService::Request> sent = service.requestsTo(QStringLiteral("/auth/v1/token"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].query, "grant_type=password");
    EXPECT_EQ(sent[0].headers.at("apikey"), service.publishableKey().toUtf8());
    EXPECT_EQ(sent[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(sent[0].headers.count("authorization"), 0u);
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"email", kEmail}, {"password", kPassword}}));
}

TEST_F(SessionTest, WrongCredentialsReadAsSignedOutAndOtherRefusalsPassOn)
{
    service.addUser(kEmail, kPassword);
    struct Case {
        const char *name;
        // With no scripted reply the service judges the password itself.
        std::optional<TestAccountService::Reply> scripted;
        Failure expected;
    };
    // A 401 reads as signed out whatever its body says, and so does the service's own answer to a
    // wrong password. Another code in a 400 is passed on by name and a 429 by its number. The last
    // case is a 200 that does carry tokens but names no user, which must count as a failure.
    const Case cases[] = {
        {"wrong password (the service's invalid_credentials)", std::nullopt, Failure::of(Kind::notSignedIn)},
        {"401", TestAccountService::Reply{401, "{}"}, Failure::of(Kind::notSignedIn)},
        {"400 with another code", TestAccountService::Reply{400, errorCode("email_not_confirmed")},
         Failure::auth("email_not_confirmed")},
        {"429", TestAccountService::Reply{429, R"({"message":"slow down"})"}, Failure::server(429)},
        {"a session without the user's id",
         TestAccountService::Reply{200, R"({"access_token":"a","refresh_token":"r","user":{}})"},
         Failure::of(Kind::malformed)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scripted)
            service.script("POST", QStringLiteral("/auth/v1/token"), *c.scripted);
        const AccountResult<SignedInUser> user = await(session->signIn(kEmail, QStringLiteral("not it")));
        ASSERT_FALSE(user.ok());
        EXPECT_EQ(user.error(), c.expected) << user.error().name().toStdString();
        EXPECT_FALSE(session->accessToken().has_value());
        // Matters most for the reply without a user's id: its tokens "a" and "r" must not have
        // been stored before the reply was found incomplete.
        EXPECT_EQ(keyring.itemCount(), 0);
    }
}

// One table of every rule a typed text must meet; refused input sends nothing.
TEST_F(SessionTest, InputThatBreaksARuleIsRefusedBeforeAnythingIsSent)
{
    enum class Operation { signIn, signUp, change, reset, recover };
    struct Case {
        const char *name;
        Operation operation;
        QString email;
        QString password;
        bool accepted;
        QString code = QStringLiteral("123456");
    };
    // Each of the two code points takes 4 bytes in UTF-8 and 2 units in a QString. Eight repeats
    // are 8 × 2 × 4 = 64 bytes, within the 72 allowed. Seven repeats are 14 code points and 28
    // QString units, so a check that counted either of those instead of whole characters would
    // wrongly accept them.
    const QString thumbs = QString::fromUtf8("\U0001F44D\U0001F3FD"); // one character of two code points
    // A new password needs at least 8 characters and at most 72 bytes of UTF-8: 24 signs of 3
    // bytes make 72 and pass, 25 make 75 and do not. A sign-in password only has to be non-empty
    // and free of control characters, since it may predate the rules for new ones. Each sign-up
    // row has its own address, so that no accepted row meets an address taken by an earlier one.
    const Case cases[] = {
        {"7 characters", Operation::signUp, "a1@example.com", "abcdefg", false},
        {"8 characters", Operation::signUp, "a2@example.com", "abcdefgh", true},
        {"eight emoji: 8 characters, 16 code points, 64 bytes", Operation::signUp, "a3@example.com", thumbs.repeated(8),
         true},
        {"seven emoji: 7 characters, 14 code points", Operation::signUp, "a4@example.com", thumbs.repeated(7), false},
        {"72 bytes", Operation::signUp, "a5@example.com", QString(72, u'x'), true},
        {"73 bytes", Operation::signUp, "a6@example.com", QString(73, u'x'), false},
        {"25 three-byte characters (75 bytes)", Operation::signUp, "a7@example.com", QString(25, QChar(0x20AC)), false},
        {"24 three-byte characters (72 bytes)", Operation::signUp, "a8@example.com", QString(24, QChar(0x20AC)), true},
        {"a line feed in a new password", Operation::change, kEmail, "longenough\nsecret", false},
        {"a zero-width joiner in a new password", Operation::reset, kEmail, QString::fromUtf8("longenough\u200Dx"),
         false},
        {"a new password of 7 at a reset", Operation::reset, kEmail, "abcdefg", false},
        {"a sign-in password of spaces only", Operation::signIn, kEmail, "   ", true},
        {"an empty sign-in password", Operation::signIn, kEmail, "", false},
        {"a control character in a sign-in password", Operation::signIn, kEmail, QString::fromUtf8("pass\u0007"),
         false},
        {"an e-mail of spaces", Operation::signIn, " \t \u00A0", kPassword, false},
        {"an e-mail with a line break inside", Operation::signIn, "ada@exa\nmple.com", kPassword, false},
        {"an e-mail of spaces to recover", Operation::recover, "   ", {}, false},
        {"a recovery code of spaces", Operation::reset, kEmail, "a new password", false, "  \n "},
        {"an e-mail with spaces around it", Operation::signIn, "  ada@example.com \n", kPassword, true},
        {"an e-mail with spaces around it to recover", Operation::recover, "\tada@example.com  ", {}, true},
    };
    service.addUser(kEmail, kPassword);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves only this case's requests in the log, which both the "nothing was sent" check and
        // the use of sent[0] depend on.
        service.clearLog();
        // Starts as a kind that no refused case expects, so a branch that failed to copy its error
        // would show up as a mismatch.
        Failure failure = Failure::of(Kind::network);
        bool ok = false;
        switch (c.operation) {
        case Operation::signIn: {
            const auto result = await(session->signIn(c.email, c.password));
            ok = result.ok();
            if (!ok)
                failure = result.error();
            break;
        }
        case Operation::signUp: {
            const auto result = await(session->signUp(c.email, c.password));
            ok = result.ok();
            if (!ok)
                failure = result.error();
            break;
        }
        // The sign-ups accepted earlier in the table have left a session, so a refusal here comes
        // from the password rule and not from being signed out. Moving this row to the top would
        // lose that.
        case Operation::change: {
            const auto result = await(session->changePassword(c.password));
            ok = result.ok();
            if (!ok)
                failure = result.error();
            break;
        }
        case Operation::reset: {
            const auto result = await(session->resetPassword(c.email, c.code, c.password));
            ok = result.ok();
            if (!ok)
                failure = result.error();
            break;
        }
        case Operation::recover: {
            const auto result = await(session->requestPasswordReset(c.email));
            ok = result.ok();
            if (!ok)
                failure = result.error();
            break;
        }
        }
        const std::vector<TestAccountService::Request> sent = service.requests();
        if (!c.accepted) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(failure, Failure::of(Kind::malformed)) << failure.name().toStdString();
            EXPECT_TRUE(sent.empty()) << sent.size() << " requests sent";
            continue;
        }
        // Accepted means that the input passed the rules and a request went out, not that the
        // operation succeeded. The password of three spaces is sent and then turned down by the
        // service, so `ok` is not checked here.
        ASSERT_FALSE(sent.empty());
        if (c.operation == Operation::signIn || c.operation == Operation::signUp || c.operation == Operation::recover) {
            // The e-mail is trimmed before it is sent, while the password below must arrive
            // exactly as typed: three spaces stay three spaces.
            EXPECT_EQ(bodyOf(sent[0]).value("email").toString(), c.email.trimmed());
        }
        if (c.operation == Operation::signIn || c.operation == Operation::signUp) {
            EXPECT_EQ(bodyOf(sent[0]).value("password").toString(), c.password);
        }
    }
}

TEST_F(SessionTest, SignUpGivesASessionATakenAddressOrAnAddressToConfirm)
{
    service.addUser(kEmail, kPassword);
    const AccountResult<SignUpResult> fresh = await(session->signUp(QStringLiteral("new@example.com"), kPassword));
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(fresh->signedIn.has_value());
    EXPECT_EQ(fresh->signedIn->email, "new@example.com");
    EXPECT_EQ(stored(SecureStore::Key::userID), fresh->signedIn->id);
    EXPECT_TRUE(session->accessToken().has_value());

    const AccountResult<SignUpResult> taken = await(session->signUp(kEmail, kPassword));
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), Failure::auth("user_already_exists"));

    // Ends the session left by the first sign-up. Otherwise its token and keyring items would
    // still be there, and the checks that an unconfirmed sign-up stores nothing would fail.
    await(session->signOut());
    service.setSignUpNeedsConfirmation(true);
    const AccountResult<SignUpResult> confirm = await(session->signUp(QStringLiteral("later@example.com"), kPassword));
    ASSERT_TRUE(confirm.ok());
    EXPECT_TRUE(confirm->needsConfirmation());
    EXPECT_FALSE(session->accessToken().has_value());
    EXPECT_EQ(keyring.itemCount(), 0);

    struct Case {
        const char *body;
        std::optional<Failure> failure;
        bool signedIn;
    };
    // How a reply without a session is read. A user with identities, or with no "identities"
    // member at all, still has to confirm the address. An empty "identities" array means that the
    // address is taken. A reply that has "access_token", even as null, is treated as a session and
    // is malformed when the token is not usable.
    const Case scripted[] = {
        {R"({"id":"u","identities":[{"id":"i"}]})", std::nullopt, false},
        {R"({"id":"u"})", std::nullopt, false},
        {R"({"id":"u","identities":[]})", Failure::auth("user_already_exists"), false},
        {R"({"access_token":null,"user":{"id":"u"}})", Failure::of(Kind::malformed), false},
    };
    for (const Case &c : scripted) {
        SCOPED_TRACE(c.body);
        service.script("POST", QStringLiteral("/auth/v1/signup"), {200, c.body});
        const AccountResult<SignUpResult> result = await(session->signUp(QStringLiteral("x@example.com"), kPassword));
        ASSERT_EQ(result.ok(), !c.failure.has_value());
        if (c.failure)
            EXPECT_EQ(result.error(), *c.failure);
        else
            EXPECT_EQ(result->signedIn.has_value(), c.signedIn);
        EXPECT_EQ(keyring.itemCount(), 0);
    }
}

TEST_F(SessionTest, AResetSignsInWithTheCodeAndARefusedNewPasswordKeepsTheRecoverySession)
{
    const QString id = service.addUser(kEmail, kPassword);
    // The spaces around the address are deliberate: the code can be found under kEmail only if the
    // address was trimmed before it was sent.
    ASSERT_TRUE(await(session->requestPasswordReset(QStringLiteral(" ada@example.com "))).ok());
    const QString code = service.recoveryCodeFor(kEmail);
    ASSERT_FALSE(code.isEmpty());

    const AccountResult<SignedInUser> wrong =
        await(session->resetPassword(kEmail, QStringLiteral("000000"), QStringLiteral("a new password")));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(), Failure::server(403));
    EXPECT_FALSE(session->accessToken().has_value());

    // Only the second step of the reset is made to fail. The code is accepted first and opens a
    // session, then the service refuses the new password.
    service.script("PUT", QStringLiteral("/auth/v1/user"), {422, errorCode("weak_password")});
    // The space and the line feed around the code must be gone when it is sent, which the body of
    // the second verify request shows below.
    const AccountResult<SignedInUser> refused =
        await(session->resetPassword(kEmail, u' ' + code + u'\n', QStringLiteral("a new password")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), Failure::auth("weak_password"));
    // The recovery session stays in memory and in the keyring although the reset as a whole
    // failed, so the user is signed in while the old password still holds.
    EXPECT_TRUE(session->accessToken().has_value());
    EXPECT_EQ(stored(SecureStore::Key::userID), id);
    EXPECT_EQ(service.passwordOf(kEmail), kPassword);
    // One request for the wrong code and one for the right code, in that order, hence index 1
    // below.
    const std::vector<TestAccountService::Request> verify = service.requestsTo(QStringLiteral("/auth/v1/verify"));
    ASSERT_EQ(verify.size(), 2u);
    EXPECT_EQ(bodyOf(verify[1]), (QJsonObject{{"type", "recovery"}, {"email", kEmail}, {"token", code}}));
    // The other sessions may end only after the new password is in force, and here it was refused.
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/logout")).empty());

    // Once the new password is taken, the user's other sessions end.
    ASSERT_TRUE(await(session->requestPasswordReset(kEmail)).ok());
    const AccountResult<SignedInUser> reset =
        await(session->resetPassword(kEmail, service.recoveryCodeFor(kEmail), QStringLiteral("a new password")));
    ASSERT_TRUE(reset.ok()) << reset.error().name().toStdString();
    EXPECT_EQ(reset->id, id);
    EXPECT_EQ(service.passwordOf(kEmail), "a new password");
    const std::vector<TestAccountService::Request> logout = service.requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].query, "scope=others");
    // The request is made with the token that the reset has just obtained, and "others" leaves
    // that session alive, so the token is still the current one afterwards.
    EXPECT_EQ(logout[0].headers.at("authorization"), "Bearer " + session->accessToken()->toUtf8());
}

TEST_F(SessionTest, ChangingThePasswordNeedsASessionAndEndsTheOtherSessions)
{
    const AccountResult<> signedOut = await(session->changePassword(QStringLiteral("a new password")));
    ASSERT_FALSE(signedOut.ok());
    EXPECT_EQ(signedOut.error(), Failure::of(Kind::notSignedIn));
    // The missing session is noticed locally, so the new password never leaves the process.
    EXPECT_TRUE(service.requests().empty());

    signedIn();
    ASSERT_TRUE(await(session->changePassword(QStringLiteral("a new password"))).ok());
    EXPECT_EQ(service.passwordOf(kEmail), "a new password");
    const std::vector<TestAccountService::Request> put = service.requestsTo(QStringLiteral("/auth/v1/user"));
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].method, "PUT");
    EXPECT_EQ(put[0].headers.at("authorization"), "Bearer " + session->accessToken()->toUtf8());
    EXPECT_EQ(bodyOf(put[0]), (QJsonObject{{"password", "a new password"}}));
    const std::vector<TestAccountService::Request> logout = service.requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].query, "scope=others");
    // The session that made the change survives it, in memory and in the keyring.
    EXPECT_TRUE(session->accessToken().has_value());
    EXPECT_TRUE(stored(SecureStore::Key::refreshToken).has_value());
}

TEST_F(SessionTest, EndingTheOtherSessionsSendsNothingWithoutAValidToken)
{
    // This future carries no result, so the service's log is the only place where a request could
    // show.
    await(session->endOtherSessions());
    EXPECT_TRUE(service.requests().empty());
    signedIn();
    clock.advance(3600s); // expired: no refresh is made for this request
    service.clearLog();
    await(session->endOtherSessions());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(SessionTest, TwoStaleCallersShareOneRefreshAndItsResult)
{
    signedIn();
    // Kept to prove that the first round really replaced the token.
    const std::optional<QString> first = session->accessToken();
    clock.advance(3600s);
    // The successful round must come first: a dead refresh token is removed from the keyring, and
    // there would be nothing left to refresh with.
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "the refresh token is dead" : "the refresh succeeds");
        service.clearLog();
        if (dead)
            service.script("POST", QStringLiteral("/auth/v1/token"), {400, errorCode("refresh_token_already_used")});
        // Keeps the refresh open long enough for the second caller to arrive while it is running.
        service.hold("POST", QStringLiteral("/auth/v1/token"));
        QFuture<AccountResult<QUrl>> a = session->enterpriseFeedURL();
        ASSERT_TRUE(service.waitUntilHeld());
        QFuture<AccountResult<QUrl>> b = session->enterpriseFeedURL();
        // Waits until the second caller has joined the running refresh; the caller that started it
        // is not counted. Releasing the reply earlier could let the second caller find the new
        // token already in place, and the test would pass without any sharing.
        ASSERT_TRUE(waitUntil([&] { return session->refreshWaiters() == 1; }, 60s));
        service.release();
        const AccountResult<QUrl> ra = await(a);
        const AccountResult<QUrl> rb = await(b);
        EXPECT_EQ(refreshRequests(), 1);
        if (!dead) {
            ASSERT_TRUE(ra.ok() && rb.ok());
            EXPECT_NE(session->accessToken(), first);
            // Both feed requests carried the one new token.
            const auto feeds = service.requestsTo(QStringLiteral("/functions/v1/enterprise-download"));
            ASSERT_EQ(feeds.size(), 2u);
            EXPECT_EQ(feeds[0].headers.at("authorization"), "Bearer " + session->accessToken()->toUtf8());
            EXPECT_EQ(feeds[1].headers.at("authorization"), feeds[0].headers.at("authorization"));
            clock.advance(3600s); // stale again for the next round
        } else {
            ASSERT_FALSE(ra.ok());
            ASSERT_FALSE(rb.ok());
            EXPECT_EQ(ra.error(), Failure::of(Kind::notSignedIn));
            // The waiting caller gets the same failure as the one that ran the refresh and does
            // not try again with the dead token, as the single request counted above confirms.
            EXPECT_EQ(rb.error(), ra.error());
        }
    }
}

TEST_F(SessionTest, ARefreshFailureRemovesADeadTokenAndKeepsAnyOther)
{
    struct Case {
        const char *name;
        TestAccountService::Reply reply;
        Failure expected;
        bool tokenKept;
    };
    // Whether the stored token goes depends on what the failure says about it. Codes that declare
    // the token or its session finished, and any 401 here, remove it. A rate limit, a 500 or a
    // reply that cannot be read says nothing about the token, so it stays for a later attempt.
    const Case cases[] = {
        {"refresh_token_already_used",
         {400, errorCode("refresh_token_already_used")},
         Failure::of(Kind::notSignedIn),
         false},
        {"session_expired (422)", {422, errorCode("session_expired")}, Failure::of(Kind::notSignedIn), false},
        {"another code", {400, errorCode("over_request_rate_limit")}, Failure::auth("over_request_rate_limit"), true},
        {"401 during a refresh", {401, errorCode("invalid_grant")}, Failure::of(Kind::notSignedIn), false},
        {"500", {500, "{}"}, Failure::server(500), true},
        {"a success that is not an object", {200, "[]"}, Failure::of(Kind::malformed), true},
        {"a session reply without the user's id",
         {200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"email":"ada@example.com"}})"},
         Failure::of(Kind::malformed),
         true},
    };
    // Adds the user to the service; the loop then signs in again for each case, because the case
    // before may have removed the refresh token.
    const QString id = signedIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stored session, its access token stale.
        ASSERT_TRUE(await(session->signIn(kEmail, kPassword)).ok());
        const std::optional<QString> token = stored(SecureStore::Key::refreshToken);
        const std::optional<QString> access = session->accessToken();
        const Clock::Instant expiry = session->accessTokenExpiry();
        clock.advance(3600s);
        // Set after the sign-in, which uses the same path and would otherwise consume this reply
        // in place of the refresh.
        service.script("POST", QStringLiteral("/auth/v1/token"), c.reply);
        // Asking for the feed is what sets off the refresh, since it needs a valid access token
        // and the one in memory has expired.
        const AccountResult<QUrl> feed = await(session->enterpriseFeedURL());
        ASSERT_FALSE(feed.ok());
        EXPECT_EQ(feed.error(), c.expected) << feed.error().name().toStdString();
        EXPECT_EQ(session->accessToken(), access); // a failed refresh changes nothing in memory
        EXPECT_EQ(session->accessTokenExpiry(), expiry);
        EXPECT_EQ(stored(SecureStore::Key::refreshToken), c.tokenKept ? token : std::nullopt);
        EXPECT_EQ(stored(SecureStore::Key::userID), id); // only sign-out removes it
    }
}

TEST_F(SessionTest, ATokenIsUsedUntilThirtySecondsBeforeItsExpiry)
{
    // Once with a lifetime given by the service and once without, where 3600 s is assumed.
    for (const std::optional<double> expiresIn : {std::optional<double>(60), std::optional<double>()}) {
        const Clock::Duration lifetime = expiresIn ? Clock::Duration(60s) : Clock::Duration(3600s);
        SCOPED_TRACE(expiresIn ? "expires_in 60" : "no expires_in: 3600 s");
        service.setExpiresIn(expiresIn);
        signedIn();
        EXPECT_EQ(session->accessTokenExpiry(), clock.now() + lifetime);
        // Leaves 31 s of the lifetime: with 60 s the clock moves by 29 s, with 3600 s by 3569 s.
        // The token must still be used as it is.
        clock.advance(lifetime - 31s);
        service.clearLog();
        ASSERT_TRUE(await(session->enterpriseFeedURL()).ok());
        EXPECT_EQ(refreshRequests(), 0);
        clock.advance(1s); // exactly 30 s before the expiry: no longer used
        ASSERT_TRUE(await(session->enterpriseFeedURL()).ok());
        EXPECT_EQ(refreshRequests(), 1);
        // The refresh starts a full lifetime again from the current time and does not extend the
        // old expiry.
        EXPECT_EQ(session->accessTokenExpiry(), clock.now() + lifetime);
        await(session->signOut());
    }
}

TEST_F(SessionTest, AKeyringThatDoesNotAnswerInTimeFailsTheRefreshAndKeepsTheToken)
{
    signedIn();
    const std::optional<QString> token = stored(SecureStore::Key::refreshToken);
    clock.advance(3600s);
    service.clearLog();
    keyring.setLookupsTimeOut(true);
    // stored() reads the keyring's items directly and not through a lookup, so it neither times
    // out nor adds to this count.
    const int lookups = keyring.lookups();
    const AccountResult<QUrl> feed = await(session->enterpriseFeedURL());
    keyring.setLookupsTimeOut(false);
    ASSERT_FALSE(feed.ok());
    // A keyring that is silent has not said that the token is gone. The failure therefore reads as
    // a passing one and not as signed out, and the token is kept.
    EXPECT_EQ(feed.error(), Failure::of(Kind::network));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(stored(SecureStore::Key::refreshToken), token);
    EXPECT_EQ(keyring.lookups() - lookups, 2); // the ordinary read and the longer one

    // With the keyring answering again, the same token refreshes.
    ASSERT_TRUE(await(session->enterpriseFeedURL()).ok());
    EXPECT_EQ(refreshRequests(), 1);
}

// The counterpart of the keyring that times out: a definite "no such item" does mean signed out,
// and it is settled without asking the service.
TEST_F(SessionTest, WithoutAStoredSessionNothingIsRefreshed)
{
    EXPECT_FALSE(await(session->hasStoredSession()));
    const AccountResult<QUrl> feed = await(session->enterpriseFeedURL());
    ASSERT_FALSE(feed.ok());
    EXPECT_EQ(feed.error(), Failure::of(Kind::notSignedIn));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(SessionTest, TheFeedAddressIsTheReplysUrlText)
{
    signedIn();
    const AccountResult<QUrl> feed = await(session->enterpriseFeedURL());
    ASSERT_TRUE(feed.ok());
    EXPECT_EQ(feed->scheme(), "https");
    const auto sent = service.requestsTo(QStringLiteral("/functions/v1/enterprise-download"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"action", "feed"}}));
    // Values that yield no usable address: undefined, a number, and text that is not a URL. Each
    // comes in an otherwise successful reply, so the fault lies in the content and the result is
    // malformed.
    for (const QJsonValue &url :
         {QJsonValue(QJsonValue::Undefined), QJsonValue(7), QJsonValue(QStringLiteral("no address"))}) {
        service.setFeedUrl(url);
        const AccountResult<QUrl> bad = await(session->enterpriseFeedURL());
        ASSERT_FALSE(bad.ok());
        EXPECT_EQ(bad.error(), Failure::of(Kind::malformed));
    }
}

TEST_F(SessionTest, TheEnabledProvidersFallBackToAllWhenTheServiceCannotTell)
{
    using Providers = std::vector<Provider>;
    struct Case {
        const char *name;
        std::optional<QJsonObject> external;
        std::optional<TestAccountService::Reply> scripted;
        Providers expected;
        bool logged;
    };
    // What is offered when the service's answer cannot be used, so that a failed request does not
    // hide a provider that may well be enabled.
    const Providers all{Provider::apple, Provider::google};
    // "Both off" is a real answer and gives an empty list without a log line, whereas an unusable
    // answer gives every provider and logs it. A 204 is a success by its status but has no
    // settings to read, so it belongs to the second group.
    const Case cases[] = {
        {"google only", QJsonObject{{"apple", false}, {"google", true}}, std::nullopt, {Provider::google}, false},
        {"both off", QJsonObject{{"apple", false}, {"google", false}}, std::nullopt, {}, false},
        {"500", std::nullopt, TestAccountService::Reply{500, "{}"}, all, true},
        {"204", std::nullopt, TestAccountService::Reply{204, ""}, all, true},
        {"no external", std::nullopt, TestAccountService::Reply{200, R"({"disable_signup":false})"}, all, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.external)
            service.setExternalProviders(*c.external);
        if (c.scripted)
            service.script("GET", QStringLiteral("/auth/v1/settings"), *c.scripted);
        // A new log for each case, so the count below covers this case alone.
        ThreadSafeLog log;
        EXPECT_EQ(await(SupabaseSession::enabledProviders(settings())), c.expected);
        // Compares whole messages, so adding a detail to the logged text would break this check.
        EXPECT_EQ(log.account(QtInfoMsg).count("could not read which providers are enabled"), c.logged ? 1 : 0);
    }
    const auto sent = service.requestsTo(QStringLiteral("/auth/v1/settings"));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].headers.at("apikey"), service.publishableKey().toUtf8());
    EXPECT_EQ(sent[0].headers.count("authorization"), 0u);
}

TEST_F(SessionTest, AnUnconfiguredServiceIsSentNothingAndSaysSoOnce)
{
    // Lives across all three settings, because the single warning is counted over the whole loop.
    ThreadSafeLog log;
    // Three ways to be unconfigured: no address, an address that is not https, and no publishable
    // key. The http address points at the running service, so a request sent in spite of it could
    // be noticed there.
    for (const AccountSettings &unconfigured :
         {AccountSettings{QUrl(), service.publishableKey()},
          AccountSettings{QUrl(service.address().replace("https:", "http:")), service.publishableKey()},
          AccountSettings{QUrl(service.address()), QString()}}) {
        std::unique_ptr<SupabaseSession> other = makeSession(unconfigured);
        const AccountResult<SignedInUser> user = await(other->signIn(kEmail, kPassword));
        ASSERT_FALSE(user.ok());
        EXPECT_EQ(user.error(), Failure::of(Kind::network));
        const AccountResult<SignedInUser> browser = await(other->signIn(Provider::apple));
        ASSERT_FALSE(browser.ok());
        EXPECT_EQ(browser.error(), Failure::of(Kind::network));
        // The provider list has no way to report a failure, so it falls back to both providers
        // even here.
        EXPECT_EQ(await(SupabaseSession::enabledProviders(unconfigured)),
                  (std::vector<Provider>{Provider::apple, Provider::google}));
    }
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(launcher.ran().isEmpty()); // no browser either
    int lines = 0;
    for (const QString &line : log.account(QtWarningMsg))
        lines += line.startsWith("the account service is not configured");
    EXPECT_EQ(lines, 1); // once per process; no other test of this executable is unconfigured
}

TEST_F(SessionTest, SignOutForgetsTheSessionEvenWhenTheServiceDoesNotAnswer)
{
    // Without a valid token nothing is sent, and memory and keyring are cleared all the same.
    signedIn();
    clock.advance(3600s);
    service.clearLog();
    await(session->signOut());
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(session->accessToken().has_value());
    EXPECT_EQ(keyring.itemCount(), 0);

    signedIn(QStringLiteral("grace@example.com"));
    // Taken before the sign-out, which clears the token that the request has to carry.
    const QByteArray bearer = "Bearer " + session->accessToken()->toUtf8();
    service.script("POST", QStringLiteral("/auth/v1/logout"), {500, "{}"});
    await(session->signOut());
    const auto logout = service.requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logout.size(), 1u);
    // Without a scope in the query, unlike the "others" sent after a password change.
    EXPECT_EQ(logout[0].query, "");
    EXPECT_EQ(logout[0].headers.at("authorization"), bearer);
    EXPECT_FALSE(session->accessToken().has_value());
    // The smallest instant stands for "no token", so any comparison with the current time finds it
    // expired.
    EXPECT_EQ(session->accessTokenExpiry(), Clock::Instant::min());
    EXPECT_EQ(keyring.itemCount(), 0);
}

TEST_F(SessionTest, ARefreshStillRunningAtSignOutWritesNothingBack)
{
    signedIn();
    clock.advance(3600s);
    service.hold("POST", QStringLiteral("/auth/v1/token"));
    QFuture<AccountResult<QUrl>> feed = session->enterpriseFeedURL();
    // Makes sure that the refresh has reached the service before the sign-out starts. Without this
    // the sign-out could come first and there would be no race to test.
    ASSERT_TRUE(service.waitUntilHeld());
    await(session->signOut());
    EXPECT_EQ(keyring.itemCount(), 0);
    // Now the refresh succeeds and brings new tokens for a session that has ended. They must be
    // dropped.
    service.release();
    const AccountResult<QUrl> result = await(feed);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), Failure::of(Kind::notSignedIn));
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/functions/v1/enterprise-download")).empty());
    EXPECT_FALSE(session->accessToken().has_value());
    // Repeats the check made before the release, since only now could a late write have put the
    // items back.
    EXPECT_EQ(keyring.itemCount(), 0);

    // The next start finds no session.
    session.reset();
    session = makeSession();
    EXPECT_FALSE(await(session->hasStoredSession()));
    EXPECT_FALSE(session->accessToken().has_value());
    const AccountResult<QUrl> later = await(session->enterpriseFeedURL());
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error(), Failure::of(Kind::notSignedIn));
}

TEST_F(SessionTest, ASignInBegunBeforeASignOutIsDropped)
{
    service.addUser(kEmail, kPassword);
    service.hold("POST", QStringLiteral("/auth/v1/token"));
    QFuture<AccountResult<SignedInUser>> user = session->signIn(kEmail, kPassword);
    ASSERT_TRUE(service.waitUntilHeld());
    // Nobody is signed in yet, so there is nothing to clear, but the sign-out must still void the
    // sign-in that is waiting for its reply.
    await(session->signOut());
    service.release();
    const AccountResult<SignedInUser> result = await(user);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), Failure::of(Kind::notSignedIn));
    EXPECT_FALSE(session->accessToken().has_value());
    EXPECT_EQ(keyring.itemCount(), 0);

    // One begun after it signs in as usual.
    EXPECT_TRUE(await(session->signIn(kEmail, kPassword)).ok());
    EXPECT_TRUE(stored(SecureStore::Key::refreshToken).has_value());
}

TEST_F(SessionTest, AStoredSessionSurvivesARestartAndRefreshesOnFirstUse)
{
    const QString id = signedIn();
    // Stands for the end of the process: the tokens in memory go with the object, while the
    // keyring belongs to the fixture and keeps its items. The old session is destroyed before the
    // new one exists, so the two never share the keyring.
    session.reset();
    session = makeSession();
    EXPECT_FALSE(session->accessToken().has_value());
    EXPECT_TRUE(await(session->hasStoredSession()));
    // Forgets the requests of the sign-in, so the log starts with the restarted session.
    service.clearLog();
    ASSERT_TRUE(await(session->enterpriseFeedURL()).ok());
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_TRUE(session->accessToken().has_value());
    EXPECT_EQ(stored(SecureStore::Key::userID), id);
}

TEST_F(SessionTest, NoSecretOfTheServiceReachesAFileTheTraceOrTheLog)
{
    // Installed before the first sign-in, so messages from every step below are captured.
    ThreadSafeLog log;
    signedIn();
    clock.advance(3600s);
    ASSERT_TRUE(await(session->enterpriseFeedURL()).ok()); // a refresh
    ASSERT_TRUE(await(session->changePassword(QStringLiteral("another password"))).ok());
    await(session->signOut());
    // A refused sign-in takes part as well, since error paths also write to the log and the trace.
    ASSERT_TRUE(await(session->signIn(kEmail, QStringLiteral("wrong password"))).error() ==
                Failure::of(Kind::notSignedIn));
    // Ends the session before anything is read, so that whatever it writes while closing is
    // searched too.
    session.reset();

    const QStringList secrets = service.secretsIssued();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GE(secrets.size(), 5); // passwords, two access and two refresh tokens at least
    // The data, preferences and cache folders all lie below this one, and hidden files are
    // included.
    const QByteArray files = filesBelow(home_.path());
    const QString trace = traceText();
    const QString logged = log.all();
    for (const QString &secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(files.contains(secret.toUtf8()));
        EXPECT_FALSE(trace.contains(secret));
        EXPECT_FALSE(logged.contains(secret));
    }
}

} // namespace
} // namespace ravlo::account::testing
