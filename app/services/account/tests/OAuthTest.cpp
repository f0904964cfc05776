// The browser sign-in's pieces without state: the providers' texts, the values of a callback
// address, the PKCE verifier and challenge (RFC 7636), the state value and the authorize address.

#include "services/account/OAuth.h"
#include "services/account/Provider.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ravlo::account {
namespace {

using Values = std::map<QString, QString>;

std::string text(const Values &values)
{
    std::string out = "{";
    for (const auto &[name, value] : values)
        out += " " + name.toStdString() + "=\"" + value.toStdString() + "\"";
    return out + " }";
}

TEST(ProviderTest, TextsGoBothWays)
{
    EXPECT_EQ(kAllProviders, (std::array{Provider::apple, Provider::google}));
    EXPECT_EQ(textOf(Provider::apple), QStringLiteral("apple"));
    EXPECT_EQ(textOf(Provider::google), QStringLiteral("google"));
    for (const Provider provider : kAllProviders)
        EXPECT_EQ(providerFrom(textOf(provider)), provider);
    for (const char *other : {"", "Apple", "GOOGLE", " apple", "github"})
        EXPECT_EQ(providerFrom(QLatin1String(other)), std::nullopt) << other;
}

TEST(CallbackValuesTest, ReadsTheQueryThenTheFragment)
{
    struct Case {
        const char *address;
        Values values;
    };
    const std::vector<Case> cases{
        {"ravlo://auth-callback?code=abc&state=s1", {{"code", "abc"}, {"state", "s1"}}},
        // An item without "=" has no value and counts as absent; "a=" is present and empty.
        {"ravlo://auth-callback?a&b=&c=3", {{"b", ""}, {"c", "3"}}},
        // "+" is a plus sign, "%2B" decodes to one, and so do other escapes in names and values.
        {"ravlo://auth-callback?code=a+b&x=a%2Bb&n%61me=v%20w", {{"code", "a+b"}, {"x", "a+b"}, {"name", "v w"}}},
        // The later of two items in the query wins.
        {"ravlo://auth-callback?code=first&code=second", {{"code", "second"}}},
        // Within the fragment the earlier wins.
        {"ravlo://auth-callback#access_token=one&access_token=two", {{"access_token", "one"}}},
        // The query wins over the fragment; the fragment adds what the query lacks.
        {"ravlo://auth-callback?code=q&error=&x#code=f&error=e&refresh_token=r&expires_in=3600",
         {{"code", "q"}, {"error", ""}, {"refresh_token", "r"}, {"expires_in", "3600"}}},
        // A fragment item without a value is skipped there too.
        {"ravlo://auth-callback?a=1#b&c=", {{"a", "1"}, {"c", ""}}},
        {"ravlo://auth-callback?code=abc#", {{"code", "abc"}}},
        {"ravlo://auth-callback#", {}},
        {"ravlo://auth-callback", {}},
        {"ravlo://auth-callback?", {}},
        {"ravlo://auth-callback#access_token=t%2Fu&refresh_token=r", {{"access_token", "t/u"}, {"refresh_token", "r"}}},
        {"", {}},
        // Addresses that do not parse give nothing.
        {"ravlo://auth-callback?code=%zz", {}},
        {"ravlo://auth callback?code=abc", {}},
        {"not an address at all", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const Values values = oauth::callbackValues(QString::fromUtf8(c.address));
        EXPECT_EQ(values, c.values) << text(values);
    }
}

bool isBase64Url(const QString &value)
{
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]*$"));
    return alphabet.match(value).hasMatch();
}

TEST(PkceTest, VerifiersAndStatesAreFreshBase64UrlTexts)
{
    QSet<QString> verifiers;
    QSet<QString> states;
    for (int i = 0; i < 50; ++i) {
        const std::optional<QString> verifier = oauth::makeVerifier();
        const std::optional<QString> state = oauth::makeState();
        ASSERT_TRUE(verifier && state);
        EXPECT_EQ(verifier->size(), 86);
        EXPECT_EQ(state->size(), 43);
        EXPECT_TRUE(isBase64Url(*verifier)) << verifier->toStdString();
        EXPECT_TRUE(isBase64Url(*state)) << state->toStdString();
        verifiers.insert(*verifier);
        states.insert(*state);

        const QString challenge = oauth::challenge(*verifier);
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_TRUE(isBase64Url(challenge)) << challenge.toStdString();
    }
    EXPECT_EQ(verifiers.size(), 50);
    EXPECT_EQ(states.size(), 50);
}

TEST(PkceTest, TheChallengeIsTheBase64UrlSha256OfTheVerifier)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(oauth::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // SHA-256 of the empty text, whose base64 has both "+" and "/" replaced.
    EXPECT_EQ(oauth::challenge(QString()), QStringLiteral("47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"));
}

TEST(AuthorizeUrlTest, HoldsTheFiveItemsInOrder)
{
    const QString challenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const QString state = QStringLiteral("st-_8");
    struct Case {
        const char *project;
        Provider provider;
        const char *address; // "" for an invalid address
    };
    const std::vector<Case> cases{
        {"https://abc.supabase.co", Provider::apple,
         "https://abc.supabase.co/auth/v1/authorize?provider=apple&redirect_to=ravlo://auth-callback&code_challenge="
         "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=s256&state=st-_8"},
        {"https://abc.supabase.co/", Provider::google,
         "https://abc.supabase.co/auth/v1/authorize?provider=google&redirect_to=ravlo://auth-callback&code_challenge="
         "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=s256&state=st-_8"},
        // A project under a path keeps it; a query or fragment it had is replaced.
        {"http://127.0.0.1:54321/base?x=1#f", Provider::google,
         "http://127.0.0.1:54321/base/auth/v1/authorize?provider=google&redirect_to=ravlo://auth-callback&code_"
         "challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=s256&state=st-_8"},
        {"", Provider::apple, ""},
        {"abc.supabase.co", Provider::apple, ""},
        {"https://", Provider::apple, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.project);
        const QUrl url = oauth::authorizeURL(QUrl(QString::fromUtf8(c.project)), c.provider, challenge, state);
        if (!*c.address) {
            EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
            continue;
        }
        EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), c.address);
        // What a reader of the address gets back.
        const Values values = oauth::callbackValues(url.toString(QUrl::FullyEncoded));
        EXPECT_EQ(values.at(QStringLiteral("redirect_to")), QLatin1String(oauth::kRedirect));
        EXPECT_EQ(values.at(QStringLiteral("state")), state);
    }
}

} // namespace
} // namespace ravlo::account
