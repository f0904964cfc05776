/*
 * Answers a client's HTTP requests as the account service would, from memory, so that sign-in
 * flows can be tested without a network. answer() checks the service's key and passes the request
 * to route(), which parses the body, picks the endpoint and, where one is needed, finds the user
 * behind the bearer token. The handlers share users, tokens and codes through `records_`. A code
 * made by authorize() or recover() is redeemed later by pkceGrant() or verify(), and a successful
 * sign-in ends in newSession(). What the browser step answers is set beforehand with
 * setAuthorizeAnswer().
 */
#include "AccountBook.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace ravlo::testing {

namespace {

using Answer = AccountBook::Answer;
using Request = TestAccountService::Request;

Answer json(const QJsonObject &object, int status = 200)
{
    // The fourth field is the redirect address, which only authorize() fills.
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json", {}};
}

// The service's refusal of a request: its status, a code the client reads and a message.
Answer refusal(int status, const char *code, const char *message)
{
    // The status goes out twice, as the HTTP status and as "code" in the body, so a client may
    // read either.
    return json({{"code", status}, {"error_code", QLatin1String(code)}, {"msg", QLatin1String(message)}}, status);
}

Answer invalidRequest(const char *message)
{
    return refusal(400, "validation_failed", message);
}

Answer noBearer()
{
    return refusal(401, "no_authorization", "This endpoint requires a valid Bearer token");
}

Answer noContent()
{
    // A 204 has no body, hence no content type either.
    return {204, {}, {}, {}};
}

// A missing key, a null and a number all give nullopt, while an empty string counts as present.
// Handlers that must refuse an empty value check for it themselves.
std::optional<QString> text(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString queryValue(const Request &request, const char *name)
{
    return QUrlQuery(request.query).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

QString challengeOf(const QString &verifier)
{
    // The S256 challenge of PKCE: the 32 bytes of the digest make 44 base64 characters, 43 once
    // the padding is dropped. The alphabet and the missing padding must match the client's, since
    // pkceGrant() compares the texts.
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray encoded(const QString &value)
{
    // Also escapes "&", "=" and "#", so that a value cannot end its own field in the redirect
    // address.
    return QUrl::toPercentEncoding(value);
}

std::optional<QString> bearerToken(const Request &request)
{
    const auto header = request.headers.find("authorization");
    // The name is looked up in lower case, so the request must hold its header names that way. The
    // scheme is matched exactly, with its one space: "bearer abc" gives no token.
    if (header == request.headers.end() || !header->second.startsWith("Bearer "))
        return std::nullopt;
    // 7 is the length of "Bearer ".
    return QString::fromUtf8(header->second.mid(7));
}

} // namespace

AccountBook::AccountBook(QString publishableKey) : publishableKey_(std::move(publishableKey))
{}

Answer AccountBook::answer(const Request &request)
{
    // The browser opens the authorize address without the service's key, as the real service allows.
    if (request.path == QLatin1String("/auth/v1/authorize"))
        return request.method == "GET" ? authorize(request) : refusal(405, "method_not_allowed", "Use GET");
    // Checked before the body and the path, so a request without the right key gets this 401
    // whatever else it holds. Its body has only a "message", unlike that of refusal().
    const auto key = request.headers.find("apikey");
    if (key == request.headers.end() || key->second != publishableKey_.toUtf8())
        return json({{"message", "Invalid API key"}}, 401);
    return route(request);
}

Answer AccountBook::route(const Request &request)
{
    QJsonObject body;
    // An empty body stands for an empty object, which lets GET and logout through. Anything else
    // must be a JSON object, and this is checked before the path: an array sent to an unknown path
    // gets 400, not 404.
    if (!request.body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return refusal(400, "bad_json", "Could not parse request body as JSON");
        body = document.object();
    }
    const QString &path = request.path;
    const QByteArray &method = request.method;
    // The endpoints down to verify need no bearer token. Each matches path and method together, so
    // a GET on /auth/v1/token falls through to the 404 below rather than to a 405.
    if (path == QLatin1String("/auth/v1/settings") && method == "GET")
        return settings();
    if (path == QLatin1String("/auth/v1/token") && method == "POST")
        return token(request, body);
    if (path == QLatin1String("/auth/v1/signup") && method == "POST")
        return signUp(body);
    if (path == QLatin1String("/auth/v1/recover") && method == "POST")
        return recover(body);
    if (path == QLatin1String("/auth/v1/verify") && method == "POST")
        return verify(body);

    const bool isUser = path == QLatin1String("/auth/v1/user");
    const bool known = isUser || path == QLatin1String("/auth/v1/logout") ||
                       path == QLatin1String("/functions/v1/enterprise-download");
    if (!known)
        return refusal(404, "not_found", "No such endpoint");
    // The user endpoint takes GET and PUT, the other two POST only. The method is judged before
    // the token, so a DELETE without a token gets 405, not 401.
    if (isUser ? method != "GET" && method != "PUT" : method != "POST")
        return refusal(405, "method_not_allowed", "This endpoint does not take that method");

    const std::optional<QString> accessToken = bearerToken(request);
    // A missing header and a token that belongs to no user end alike. The pointer is not const
    // because putUser() changes the password through it.
    User *user = accessToken ? records_.userOfAccessToken(*accessToken) : nullptr;
    if (!user)
        return noBearer();
    if (path == QLatin1String("/auth/v1/logout"))
        return logout(request, *accessToken);
    if (path == QLatin1String("/functions/v1/enterprise-download"))
        return feed(body);
    // Only GET and PUT on the user endpoint get this far.
    return method == "GET" ? json(userObject(*user)) : putUser(*user, body);
}

// Hands the records every credential the client sent, whether or not the request would succeed. A
// new endpoint that takes a secret under another key needs that key in this list.
void AccountBook::noteSecretsOf(const Request &request)
{
    // A body that is not JSON gives an empty object here, so nothing is noted from it and nothing
    // fails.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    for (const char *key : {"password", "refresh_token", "auth_code", "code_verifier", "token"}) {
        if (const std::optional<QString> secret = text(body, key))
            records_.keepSecret(*secret);
    }
    if (const std::optional<QString> bearer = bearerToken(request))
        records_.keepSecret(*bearer);
}

// --- Tokens ---------------------------------------------------------------------------------

Answer AccountBook::token(const Request &request, const QJsonObject &body)
{
    // The grant type is read from the query, not the body; without one the request ends in the
    // refusal below.
    const QString grant = queryValue(request, "grant_type");
    if (grant == QLatin1String("password"))
        return passwordGrant(body);
    if (grant == QLatin1String("refresh_token"))
        return refreshGrant(body);
    if (grant == QLatin1String("pkce"))
        return pkceGrant(body);
    return refusal(400, "unsupported_grant_type", "Unsupported grant type");
}

Answer AccountBook::passwordGrant(const QJsonObject &body)
{
    const std::optional<QString> email = text(body, "email");
    const std::optional<QString> password = text(body, "password");
    if (!email || !password)
        return invalidRequest("An e-mail address and a password are required");
    // An unknown address and a wrong password get the same answer.
    const User *user = records_.userByEmail(*email);
    if (!user || user->password != *password)
        return refusal(400, "invalid_credentials", "Invalid login credentials");
    return json(newSession(*user));
}

Answer AccountBook::refreshGrant(const QJsonObject &body)
{
    const std::optional<QString> refreshToken = text(body, "refresh_token");
    if (!refreshToken)
        return invalidRequest("A refresh token is required");
    // Only a live token reaches renew(); the other two states get separate error codes, so a
    // client can tell a spent token from one never issued.
    switch (records_.stateOf(*refreshToken)) {
    case AccountRecords::RefreshTokenState::unknown:
        return refusal(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    case AccountRecords::RefreshTokenState::used:
        return refusal(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    case AccountRecords::RefreshTokenState::live:
        break;
    }
    // Filled by renew(), which returns the user the token belongs to.
    AccountRecords::Tokens renewed;
    const User &user = records_.renew(*refreshToken, renewed);
    return json(sessionReply(user, renewed));
}

// The code must come from the authorize step and be unused, and the verifier must be the one
// whose challenge went out with it. A wrong verifier leaves the code as it was.
Answer AccountBook::pkceGrant(const QJsonObject &body)
{
    const std::optional<QString> code = text(body, "auth_code");
    const std::optional<QString> verifier = text(body, "code_verifier");
    if (!code || !verifier)
        return invalidRequest("An auth code and a code verifier are required");
    const std::optional<AccountRecords::FlowState> flow = records_.flowState(*code);
    if (!flow)
        return refusal(400, "flow_state_not_found", "invalid flow state, no valid flow state found");
    if (challengeOf(*verifier) != flow->challenge)
        return refusal(400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
    // Used up only after the verifier has matched. `flow` is a copy, so its user id can still be
    // read afterwards; the records must still hold that user.
    records_.useFlowCode(*code);
    return json(newSession(*records_.userById(flow->userId)));
}

// --- Accounts and recovery --------------------------------------------------------------------

Answer AccountBook::signUp(const QJsonObject &body)
{
    const std::optional<QString> email = text(body, "email");
    const std::optional<QString> password = text(body, "password");
    if (!email || !password || email->isEmpty())
        return invalidRequest("An e-mail address and a password are required");
    // Judged before the address is looked up, so a short password is refused for a taken address
    // too. Five characters fail, six pass.
    if (password->size() < 6)
        return refusal(422, "weak_password", "Password should be at least 6 characters.");
    if (const User *existing = records_.userByEmail(*email)) {
        // The service does not tell whether an address has an account: it answers a made-up user
        // with no identity.
        QJsonObject madeUp = userObject({QUuid::createUuid().toString(QUuid::WithoutBraces), existing->email, {}});
        // Replaces the identity userObject() put in. With status 200 and a fresh random id, the
        // empty array is what marks the address as taken.
        madeUp.insert("identities", QJsonArray());
        return json(madeUp);
    }
    records_.addUser(*email, *password);
    const User &user = *records_.userByEmail(*email);
    // The account exists in both cases; what differs is whether the reply carries tokens or only
    // the user.
    return json(signUpNeedsConfirmation_ ? userObject(user) : newSession(user));
}

// Answers the same whether the address has an account or not; only a user's address is "mailed"
// a code.
Answer AccountBook::recover(const QJsonObject &body)
{
    const std::optional<QString> email = text(body, "email");
    if (!email || email->isEmpty())
        return invalidRequest("An e-mail address is required");
    // The code stays in the records, where verify() looks for it; the reply never contains it.
    if (const User *user = records_.userByEmail(*email))
        records_.newRecoveryCode(*user);
    return json({});
}

Answer AccountBook::verify(const QJsonObject &body)
{
    // An absent type compares unequal as well, so it is refused too.
    if (text(body, "type") != QStringLiteral("recovery"))
        return invalidRequest("Only recovery codes are verified here");
    const std::optional<QString> email = text(body, "email");
    const std::optional<QString> code = text(body, "token");
    const User *user = email ? records_.userByEmail(*email) : nullptr;
    // The order matters: the code is taken only once both the user and the code are known to be
    // there. All three failures give one answer.
    if (!user || !code || !records_.takeRecoveryCode(*user, *code))
        return refusal(403, "otp_expired", "Token has expired or is invalid");
    return json(newSession(*user));
}

Answer AccountBook::putUser(User &user, const QJsonObject &body)
{
    // Without a password nothing changes and the user is returned as is. With one, the user's
    // sessions stay open; ending the others takes a separate logout with scope "others".
    if (body.contains("password")) {
        const std::optional<QString> password = text(body, "password");
        if (!password)
            return invalidRequest("The password must be a text");
        if (password->size() < 6)
            return refusal(422, "weak_password", "Password should be at least 6 characters.");
        user.password = *password;
        records_.keepSecret(*password);
    }
    return json(userObject(user));
}

// No scope (or "global") ends every session of the user; "others" every one but the caller's.
Answer AccountBook::logout(const Request &request, const QString &accessToken)
{
    const QString scope = queryValue(request, "scope");
    if (!scope.isEmpty() && scope != QLatin1String("global") && scope != QLatin1String("others"))
        return invalidRequest("The scope must be global or others");
    // The access token names the user and, for "others", the session to spare.
    records_.endSessions(accessToken, scope == QLatin1String("others"));
    return noContent();
}

// --- Settings, the feed and the browser sign-in -------------------------------------------------

Answer AccountBook::settings() const
{
    // `external_` is also what authorize() consults, so the providers offered here are those it
    // accepts.
    return json(
        {{"external", external_}, {"disable_signup", false}, {"mailer_autoconfirm", !signUpNeedsConfirmation_}});
}

Answer AccountBook::feed(const QJsonObject &body) const
{
    if (text(body, "action") != QStringLiteral("feed"))
        return json({{"error", "unknown action"}}, 400);
    return json({{"url", feedUrl_}});
}

void AccountBook::setAuthorizeAnswer(TestAccountService::AuthorizeAnswer answer, const QString &email)
{
    // Stays in force for every later authorize request until set again; the account is created
    // only when such a request comes.
    authorizeAnswer_ = answer;
    authorizeEmail_ = email;
}

// The browser's step: the provider signs the user in at once (as the user set by
// setAuthorizeAnswer, who gets an account if they had none) and the service redirects to
// redirect_to with a code, with the session in the fragment, or with a refusal.
Answer AccountBook::authorize(const Request &request)
{
    const QString provider = queryValue(request, "provider");
    const QString redirect = queryValue(request, "redirect_to");
    const QString challenge = queryValue(request, "code_challenge");
    const QString state = queryValue(request, "state");
    // Only a JSON true enables a provider; a missing entry or name is refused.
    if (external_.value(provider) != QJsonValue(true))
        return invalidRequest("Unsupported provider: provider is not enabled");
    if (redirect.isEmpty())
        return invalidRequest("A redirect address is required");
    if (challenge.isEmpty())
        return invalidRequest("PKCE flow requires code_challenge");
    if (queryValue(request, "code_challenge_method").compare(QLatin1String("s256"), Qt::CaseInsensitive) != 0)
        return invalidRequest("The code challenge method must be s256");

    // The account gets a generated password, since this user came without one.
    if (!records_.userByEmail(authorizeEmail_))
        records_.addUser(authorizeEmail_, records_.newSecret("pw_"));
    const User &user = *records_.userByEmail(authorizeEmail_);
    const QByteArray separator = redirect.contains(QLatin1Char('?')) ? "&" : "?";
    QByteArray location = redirect.toUtf8();
    switch (authorizeAnswer_) {
    case TestAccountService::AuthorizeAnswer::code:
        location += separator + "code=" + encoded(records_.newFlowCode(user, challenge));
        break;
    // Opens a session at once and leaves the challenge unused. WebAuthPresenter refuses a callback
    // like this, as it carries tokens.
    case TestAccountService::AuthorizeAnswer::sessionInFragment: {
        const AccountRecords::Tokens tokens = records_.openSession(user);
        location += "#access_token=" + encoded(tokens.access) + "&refresh_token=" + encoded(tokens.refresh);
        if (expiresIn_)
            location += "&expires_in=" + QByteArray::number(*expiresIn_);
        location += "&token_type=bearer";
        break;
    }
    case TestAccountService::AuthorizeAnswer::error:
        location += separator + "error=access_denied&error_code=provider_disabled&error_description=" +
                    encoded(QStringLiteral("Sign-in with this provider is not allowed"));
        break;
    }
    // Each case above has already added a field, so "&" is right in all of them; after a session
    // the state lands in the fragment.
    if (!state.isEmpty())
        location += "&state=" + encoded(state);
    return {302, {}, {}, location};
}

// --- Replies -----------------------------------------------------------------------------------

QJsonObject AccountBook::newSession(const User &user)
{
    // Opens a further session on each call, leaving the user's earlier ones to the records.
    return sessionReply(user, records_.openSession(user));
}

// Only formats tokens that exist already, which is why refreshGrant() can use it without opening a
// session.
QJsonObject AccountBook::sessionReply(const User &user, const AccountRecords::Tokens &tokens) const
{
    QJsonObject session{{"access_token", tokens.access},
                        {"refresh_token", tokens.refresh},
                        {"token_type", "bearer"},
                        {"user", userObject(user)}};
    // With no lifetime set the field is left out altogether, not sent as null or 0.
    if (expiresIn_)
        session.insert("expires_in", *expiresIn_);
    return session;
}

// The identity always names "email" as its provider, also for a user who came through the browser.
// The password is never part of the reply.
QJsonObject AccountBook::userObject(const User &user) const
{
    const QJsonObject identity{{"id", user.id},
                               {"user_id", user.id},
                               {"provider", "email"},
                               {"identity_data", QJsonObject{{"email", user.email}, {"sub", user.id}}}};
    return {{"id", user.id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", user.email},
            {"identities", QJsonArray{identity}}};
}

} // namespace ravlo::testing
