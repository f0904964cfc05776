/*
 * Turns the status and bytes of an account service reply into typed results, keeping no state
 * between calls. A reply first goes through `object`, which sorts failures by HTTP status and
 * hands on the parsed JSON object; `session`, `user`, `signUp` and `feedURL` then read their
 * members from such an object. `enabledProviders` starts from the raw reply instead, with a status
 * rule of its own. Parsing that can fail returns a `Failure` or nullopt, so callers test the
 * result first.
 */
#include "ReplyMapping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace ravlo::account::ReplyMapping {

namespace {

std::optional<QJsonObject> jsonObject(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty body is a parse error too, so a 204 without content ends as `malformed` in
    // `object`.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

Failure malformed()
{
    return Failure::of(Failure::Kind::malformed);
}

} // namespace

AccountResult<QJsonObject> object(const net::HttpsReply &reply)
{
    if (!reply.replied)
        return Failure::of(Failure::Kind::network);
    const int status = reply.status;
    if (status < 100)
        return Failure::server(0);
    if (status >= 200 && status <= 299) {
        if (std::optional<QJsonObject> body = jsonObject(reply.body))
            return *std::move(body);
        return malformed();
    }
    if (status == 401)
        return Failure::of(Failure::Kind::unauthorized);
    if (status == 400 || status == 422) {
        // A code that is missing, empty or not a text falls through to the last return: a 422 with
        // "error_code": 7 ends as `server` 422.
        if (const std::optional<QJsonObject> body = jsonObject(reply.body)) {
            const QJsonValue code = body->value(QStringLiteral("error_code"));
            if (code.isString() && !code.toString().isEmpty())
                return Failure::auth(code.toString());
        }
    }
    return Failure::server(status);
}

AccountResult<SignedInUser> user(const QJsonObject &userObject)
{
    const QJsonValue id = userObject.value(QStringLiteral("id"));
    if (!id.isString())
        return malformed();
    const QJsonValue email = userObject.value(QStringLiteral("email"));
    return SignedInUser{id.toString(), email.isString() ? email.toString() : QString()};
}

AccountResult<Session> session(const QJsonObject &reply)
{
    const QJsonValue access = reply.value(QStringLiteral("access_token"));
    const QJsonValue refresh = reply.value(QStringLiteral("refresh_token"));
    const QJsonValue user = reply.value(QStringLiteral("user"));
    if (!access.isString() || !refresh.isString() || !user.isObject())
        return malformed();
    // The qualified name is needed because the local `user` hides the function.
    AccountResult<SignedInUser> signedIn = ReplyMapping::user(user.toObject());
    if (!signedIn)
        return signedIn.error();
    const QJsonValue expiresIn = reply.value(QStringLiteral("expires_in"));
    Session session;
    session.accessToken = access.toString();
    session.refreshToken = refresh.toString();
    session.user = std::move(signedIn).value();
    session.lifetime = lifetimeOf(expiresIn.isDouble() ? std::optional<double>(expiresIn.toDouble()) : std::nullopt);
    return session;
}

Clock::Duration lifetimeOf(std::optional<double> seconds)
{
    // NaN compares false with both bounds, so std::clamp below would let it through to the cast.
    if (!seconds || !std::isfinite(*seconds))
        return kDefaultLifetime;
    constexpr double kBound = 1e9;
    // Negative values are kept: -5 puts the expiry five seconds in the past, so the token counts
    // as expired at once, while 1e12 becomes 1e9.
    const double held = std::clamp(*seconds, -kBound, kBound);
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(held));
}

std::optional<double> callbackLifetime(const QString &text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

SignUpReply signUp(const QJsonObject &reply)
{
    if (reply.contains(QStringLiteral("access_token")))
        return SignUpReply::session;
    const QJsonValue identities = reply.value(QStringLiteral("identities"));
    // Without "identities" the value is undefined, not an array, and the answer is
    // `needsConfirmation`.
    if (identities.isArray() && identities.toArray().isEmpty())
        return SignUpReply::addressTaken;
    return SignUpReply::needsConfirmation;
}

std::optional<std::vector<Provider>> enabledProviders(const net::HttpsReply &reply)
{
    if (!reply.replied || reply.status != 200)
        return std::nullopt;
    const std::optional<QJsonObject> body = jsonObject(reply.body);
    if (!body)
        return std::nullopt;
    const QJsonValue external = body->value(QStringLiteral("external"));
    if (!external.isObject())
        return std::nullopt;
    const QJsonObject offered = external.toObject();
    std::vector<Provider> providers;
    for (const Provider provider : kAllProviders) {
        // Only a JSON boolean matches: a missing member, 1 or "true" compares unequal.
        if (offered.value(textOf(provider)) == QJsonValue(true))
            providers.push_back(provider);
    }
    return providers;
}

AccountResult<QUrl> feedURL(const QJsonObject &reply)
{
    const QJsonValue url = reply.value(QStringLiteral("url"));
    if (!url.isString())
        return malformed();
    const QUrl address(url.toString(), QUrl::StrictMode);
    if (!address.isValid() || address.isRelative() || address.host().isEmpty())
        return malformed();
    return address;
}

} // namespace ravlo::account::ReplyMapping
