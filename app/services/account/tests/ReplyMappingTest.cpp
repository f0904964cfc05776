/*
 * Feeds tables of hand-built replies, JSON objects and texts to ReplyMapping, AccountSettings and
 * InputRules, and compares each result with the one written beside it. Nothing goes over the
 * network. The functions that take a whole reply, object() and enabledProviders(), are tested with
 * statuses and transport failures, while session(), signUp() and feedURL() get an object that is
 * already parsed. The tests share only the small builders at the top and no state, so they can run
 * in any order. In the loops an EXPECT lets the next row run, but a failed ASSERT ends the whole
 * table.
 */
#include "services/account/ReplyMapping.h"
#include "services/account/AccountSettings.h"
#include "services/account/InputRules.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace ravlo::account {
namespace {

using namespace std::chrono_literals;
using Kind = Failure::Kind;

// Sets `replied` whatever the status is, so a status of 0 still counts as an answer and differs
// from a transport failure.
net::HttpsReply replyOf(int status, const QByteArray &body)
{
    net::HttpsReply reply;
    reply.replied = true;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Leaves `replied`, the status and the body at their defaults. The problem text is not expected
// back: the mapped failure is plain Kind::network.
net::HttpsReply transportFailure()
{
    net::HttpsReply reply;
    reply.problem = QStringLiteral("Could not connect to server");
    return reply;
}

// Text that doesn't parse, or whose top level is not an object, gives an empty object without an
// error. A typing slip in a table row therefore tests the empty object instead.
QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

struct ReplyCase {
    const char *name;
    net::HttpsReply reply;
    std::optional<Failure> failure; // none: the body's object
};

TEST(ReplyMappingTest, EveryReplyMapsByTheFirstRuleThatApplies)
{
    // The order of the rules shows where two could apply. A 401 is unauthorized even when its body
    // carries an error_code. The code is used for 400 and 422 only, and only as a non-empty
    // string: 403 with "otp_expired" stays server(403), and 400 with the number 17 becomes
    // server(400). A success status whose body is not an object is malformed, which includes the
    // empty body of a 204.
    const ReplyCase cases[] = {
        {"transport failure", transportFailure(), Failure::of(Kind::network)},
        {"not an HTTP reply", replyOf(0, "{}"), Failure::server(0)},
        {"200 object", replyOf(200, R"({"a":1})"), std::nullopt},
        {"201 object", replyOf(201, R"({})"), std::nullopt},
        {"200 array", replyOf(200, R"([{"a":1}])"), Failure::of(Kind::malformed)},
        {"200 not JSON", replyOf(200, "<html>"), Failure::of(Kind::malformed)},
        {"200 empty", replyOf(200, ""), Failure::of(Kind::malformed)},
        {"204 for the settings", replyOf(204, ""), Failure::of(Kind::malformed)},
        {"401 with an error code", replyOf(401, R"({"error_code":"invalid_credentials"})"),
         Failure::of(Kind::unauthorized)},
        {"401 not JSON", replyOf(401, "nope"), Failure::of(Kind::unauthorized)},
        {"400 with error_code", replyOf(400, R"({"code":400,"error_code":"invalid_credentials","msg":"x"})"),
         Failure::auth("invalid_credentials")},
        {"400 without error_code", replyOf(400, R"({"msg":"x"})"), Failure::server(400)},
        {"400 with an empty error_code", replyOf(400, R"({"error_code":""})"), Failure::server(400)},
        {"400 with a numeric error_code", replyOf(400, R"({"error_code":17})"), Failure::server(400)},
        {"400 not JSON", replyOf(400, "bad"), Failure::server(400)},
        {"422 with error_code", replyOf(422, R"({"error_code":"weak_password"})"), Failure::auth("weak_password")},
        {"422 without error_code", replyOf(422, R"({"message":"x"})"), Failure::server(422)},
        {"403 with error_code", replyOf(403, R"({"error_code":"otp_expired"})"), Failure::server(403)},
        {"429", replyOf(429, R"({"message":"too many requests"})"), Failure::server(429)},
        {"500", replyOf(500, R"({"error_code":"unexpected_failure"})"), Failure::server(500)},
        {"302", replyOf(302, ""), Failure::server(302)},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const AccountResult<QJsonObject> mapped = ReplyMapping::object(c.reply);
        if (c.failure) {
            // Has to be an ASSERT, because the next line reads error(), which belongs to a failed
            // result only.
            ASSERT_FALSE(mapped.ok());
            EXPECT_EQ(mapped.error(), *c.failure) << mapped.error().name().toStdString();
        } else {
            ASSERT_TRUE(mapped.ok()) << mapped.error().name().toStdString();
            EXPECT_EQ(mapped.value(), QJsonDocument::fromJson(c.reply.body).object());
        }
    }
}

TEST(ReplyMappingTest, ASessionReplyNeedsBothTokensAndTheUsersId)
{
    struct Case {
        const char *json;
        bool kept;
        // The refused rows give {} here and an empty email. Neither is compared, since the loop
        // moves on after checking the error.
        Clock::Duration lifetime;
        QString email;
    };
    // Only the tokens and the user's id can refuse a session; the optional fields fall back. An
    // expires_in that is missing or is the string "60" gives 3600 s, 1e300 is capped at
    // 1'000'000'000 s, and an email of 7 becomes empty. A required field of the wrong type counts
    // as missing, as with the id 42.
    const Case cases[] = {
        {R"({"access_token":"a","refresh_token":"r","expires_in":60,"user":{"id":"u","email":"e@x.y"}})", true, 60s,
         "e@x.y"},
        {R"({"access_token":"a","refresh_token":"r","user":{"id":"u"}})", true, 3600s, ""},
        {R"({"access_token":"a","refresh_token":"r","expires_in":"60","user":{"id":"u","email":7}})", true, 3600s, ""},
        {R"({"access_token":"a","refresh_token":"r","expires_in":1e300,"user":{"id":"u"}})", true,
         std::chrono::seconds(1'000'000'000), ""},
        {R"({"refresh_token":"r","user":{"id":"u"}})", false, {}, ""},
        {R"({"access_token":1,"refresh_token":"r","user":{"id":"u"}})", false, {}, ""},
        {R"({"access_token":"a","refresh_token":null,"user":{"id":"u"}})", false, {}, ""},
        {R"({"access_token":"a","refresh_token":"r","user":"u"})", false, {}, ""},
        {R"({"access_token":"a","refresh_token":"r","user":{}})", false, {}, ""},
        {R"({"access_token":"a","refresh_token":"r","user":{"id":42}})", false, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const AccountResult<ReplyMapping::Session> session = ReplyMapping::session(objectOf(c.json));
        ASSERT_EQ(session.ok(), c.kept);
        if (!c.kept) {
            EXPECT_EQ(session.error(), Failure::of(Kind::malformed));
            continue;
        }
        EXPECT_EQ(session->accessToken, "a");
        EXPECT_EQ(session->refreshToken, "r");
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(session->user, (SignedInUser{"u", c.email}));
        EXPECT_EQ(session->lifetime, c.lifetime);
    }
}

TEST(ReplyMappingTest, ACallbackLifetimeIsANumberSpelledByTheWholeText)
{
    // Spaces at either end are refused, not trimmed, and "36OO" ends in two letters O. "inf" and
    // "nan" give no value, so neither reaches lifetimeOf() as a number.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"3600", 3600.0},        {"60.5", 60.5},        {"1e3", 1000.0},        {" 3600", std::nullopt},
        {"3600 ", std::nullopt}, {"", std::nullopt},    {"soon", std::nullopt}, {"36OO", std::nullopt},
        {"inf", std::nullopt},   {"nan", std::nullopt},
    };
    for (const auto &[text, seconds] : cases) {
        SCOPED_TRACE(text);
        // Exact comparison of doubles works here because 3600, 60.5 and 1000 all have exact binary
        // forms.
        EXPECT_EQ(ReplyMapping::callbackLifetime(QString::fromUtf8(text)), seconds);
    }
    EXPECT_EQ(ReplyMapping::lifetimeOf(std::nullopt), 3600s);
    // The cap holds on both sides, and a negative number is kept negative, not replaced by the
    // default hour. Without the cap, converting a double this large to an integer count would be
    // undefined.
    EXPECT_EQ(ReplyMapping::lifetimeOf(-1e300), -std::chrono::seconds(1'000'000'000));
}

TEST(ReplyMappingTest, ASignUpReplyTellsASessionATakenAddressOrOneToConfirm)
{
    using Reply = ReplyMapping::SignUpReply;
    // The presence of access_token decides first, even when it is null, and signUp() doesn't check
    // that the session is complete: the first row has no refresh token. Without that key, only an
    // empty identities array means a taken address. A missing one, or an object in its place,
    // means confirmation is needed.
    const std::pair<const char *, Reply> cases[] = {
        {R"({"access_token":"a","user":{"id":"u"}})", Reply::session},
        {R"({"access_token":null})", Reply::session},
        {R"({"id":"u","identities":[]})", Reply::addressTaken},
        {R"({"id":"u","identities":[{"id":"i"}]})", Reply::needsConfirmation},
        {R"({"id":"u"})", Reply::needsConfirmation},
        {R"({"id":"u","identities":{}})", Reply::needsConfirmation},
    };
    for (const auto &[json, expected] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(ReplyMapping::signUp(objectOf(json)), expected);
    }
}

TEST(ReplyMappingTest, TheSettingsReplyNamesTheProvidersThatAreTrue)
{
    using Providers = std::optional<std::vector<Provider>>;
    // An empty list and no list differ: the first means the settings were read and no known
    // provider is on, the second that they could not be read. Only the JSON value true counts, not
    // "true" or 1, and the unknown "github" is passed over. Unlike object(), this accepts 200 but
    // not 201.
    const std::pair<net::HttpsReply, Providers> cases[] = {
        {replyOf(200, R"({"external":{"apple":false,"google":true}})"), std::vector{Provider::google}},
        {replyOf(200, R"({"external":{"apple":true,"google":true,"github":true}})"),
         std::vector{Provider::apple, Provider::google}},
        {replyOf(200, R"({"external":{"apple":false,"google":false}})"), std::vector<Provider>{}},
        {replyOf(200, R"({"external":{"apple":"true","google":1}})"), std::vector<Provider>{}},
        {replyOf(200, R"({"disable_signup":false})"), std::nullopt},
        {replyOf(200, R"({"external":[true]})"), std::nullopt},
        {replyOf(200, R"([])"), std::nullopt},
        {replyOf(204, ""), std::nullopt},
        {replyOf(201, R"({"external":{"apple":true}})"), std::nullopt},
        {replyOf(500, R"({"external":{"apple":true}})"), std::nullopt},
        {transportFailure(), std::nullopt},
    };
    for (const auto &[reply, expected] : cases) {
        // The status is part of the trace because the 201 and 500 rows have the same body.
        SCOPED_TRACE(reply.body.toStdString() + " status " + std::to_string(reply.status));
        EXPECT_EQ(ReplyMapping::enabledProviders(reply), expected);
    }
}

TEST(ReplyMappingTest, TheFeedAddressIsAnAbsoluteAddressInTheUrlText)
{
    // "feed.xml" is a valid URL but a relative one, and the space in the last row's host makes
    // QUrl invalid. Both are refused just like a missing text.
    const std::pair<const char *, std::optional<QUrl>> cases[] = {
        {R"({"url":"https://updates.example.com/feed.xml?t=1"})", QUrl("https://updates.example.com/feed.xml?t=1")},
        {R"({})", std::nullopt},
        {R"({"url":42})", std::nullopt},
        {R"({"url":null})", std::nullopt},
        {R"({"url":""})", std::nullopt},
        {R"({"url":"feed.xml"})", std::nullopt},
        {R"({"url":"https://exa mple.com/"})", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        SCOPED_TRACE(json);
        const AccountResult<QUrl> url = ReplyMapping::feedURL(objectOf(json));
        ASSERT_EQ(url.ok(), expected.has_value());
        if (expected)
            EXPECT_EQ(url.value(), *expected);
        else
            EXPECT_EQ(url.error(), Failure::of(Kind::malformed));
    }
}

TEST(AccountSettingsTest, OnlyAnHttpsAddressWithoutAPathAndAKeyAreConfigured)
{
    const QString key = QStringLiteral("sb_publishable_0123456789abcdefghijklmnopqrstu");
    // A lone "/" counts as no path and a port is allowed, but a real path, a query or a user name
    // is refused. Without a scheme, QUrl takes "project.example.co" for a relative path, so that
    // row has no host.
    const std::tuple<const char *, QString, bool> cases[] = {
        {"https://project.example.co", key, true},
        {"https://project.example.co/", key, true},
        {"https://project.example.co:8443", key, true},
        {"https://project.example.co", QString(), false},
        {"", key, false},
        {"http://project.example.co", key, false},
        {"ftp://project.example.co", key, false},
        {"https://project.example.co/auth", key, false},
        {"https://project.example.co?x=1", key, false},
        {"https://user@project.example.co", key, false},
        {"project.example.co", key, false},
    };
    for (const auto &[address, publishableKey, configured] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ((AccountSettings{QUrl(address), publishableKey}.isConfigured()), configured);
    }
    const AccountSettings settings{QUrl("https://project.example.co"), key};
    EXPECT_EQ(settings.endpoint("auth/v1/token", "grant_type=refresh_token"),
              QUrl("https://project.example.co/auth/v1/token?grant_type=refresh_token"));
    // QUrl tells an empty query from an absent one, so leaving out the second argument must not
    // add a bare "?".
    EXPECT_EQ(settings.endpoint("auth/v1/user"), QUrl("https://project.example.co/auth/v1/user"));
}

TEST(AccountSettingsTest, TheBuildSettingsComeFromTheInformationList)
{
    const AccountSettings named = AccountSettings::fromInfo(objectOf(
        R"({"RAVLOAccountProjectURL":"https://abc.example.co","RAVLOAccountPublishableKey":"sb_publishable_x"})"));
    EXPECT_EQ(named.projectURL, QUrl("https://abc.example.co"));
    EXPECT_EQ(named.publishableKey, "sb_publishable_x");
    // The short key passes, so isConfigured() sets no length such as that of the longer key used
    // above.
    EXPECT_TRUE(named.isConfigured());
    const AccountSettings none = AccountSettings::fromInfo(objectOf(R"({"RAVLOEdition":"standard"})"));
    EXPECT_TRUE(none.projectURL.isEmpty());
    EXPECT_TRUE(none.publishableKey.isEmpty());
    EXPECT_FALSE(none.isConfigured());
}

TEST(InputRulesTest, TrimmingTakesWhiteSpaceAndLineBreaksAtBothEnds)
{
    // Covers more than ASCII: no-break space, line separator, ideographic space and next line all
    // go, while the space between a and b stays.
    EXPECT_EQ(InputRules::trimmed(QString::fromUtf8(" \t\u00A0\u2028a b\u3000\r\n\u0085")), "a b");
    EXPECT_EQ(InputRules::trimmed(QStringLiteral(" \n ")), "");
    // A zero-width joiner is a format character, not white space: it stays, and is refused.
    const QString joined = InputRules::trimmed(QString::fromUtf8("\u200Da@b.c"));
    EXPECT_EQ(joined, QString::fromUtf8("\u200Da@b.c"));
    EXPECT_FALSE(InputRules::isAcceptableIdentifier(joined));
}

} // namespace
} // namespace ravlo::account
