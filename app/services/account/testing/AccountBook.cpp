#include "AccountBook.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <array>

namespace ravlo::testing {

namespace {

using Answer = AccountBook::Answer;
using Request = TestAccountService::Request;

Answer json(const QJsonObject &object, int status = 200)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json", {}};
}

// The service's refusal of a request: its status, a code the client reads and a message.
Answer refusal(int status, const char *code, const char *message)
{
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
    return {204, {}, {}, {}};
}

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
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray encoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

AccountBook::AccountBook(QString publishableKey) : publishableKey_(std::move(publishableKey))
{}

Answer AccountBook::answer(const Request &request)
{
    // The browser opens the authorize address without the service's key, as the real service allows.
    if (request.path == QLatin1String("/auth/v1/authorize"))
        return request.method == "GET" ? authorize(request) : refusal(405, "method_not_allowed", "Use GET");
    const auto key = request.headers.find("apikey");
    if (key == request.headers.end() || key->second != publishableKey_.toUtf8())
        return json({{"message", "Invalid API key"}}, 401);
    return route(request);
}

Answer AccountBook::route(const Request &request)
{
    QJsonObject body;
    if (!request.body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return refusal(400, "bad_json", "Could not parse request body as JSON");
        body = document.object();
    }
    const QString &path = request.path;
    const QByteArray &method = request.method;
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

    const bool known = path == QLatin1String("/auth/v1/user") || path == QLatin1String("/auth/v1/logout") ||
                       path == QLatin1String("/functions/v1/enterprise-download");
    const bool allowed = (path == QLatin1String("/auth/v1/user") && (method == "GET" || method == "PUT")) ||
                         (path != QLatin1String("/auth/v1/user") && method == "POST");
    if (!known)
        return refusal(404, "not_found", "No such endpoint");
    if (!allowed)
        return refusal(405, "method_not_allowed", "This endpoint does not take that method");

    const std::optional<QString> accessToken = bearerToken(request);
    User *user = accessToken ? userOfAccessToken(*accessToken) : nullptr;
    if (!user)
        return noBearer();
    if (path == QLatin1String("/auth/v1/logout"))
        return logout(request, *accessToken);
    if (path == QLatin1String("/functions/v1/enterprise-download"))
        return feed(body);
    return method == "GET" ? getUser(*user) : putUser(*user, body);
}

void AccountBook::noteSecretsOf(const Request &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    for (const char *key : {"password", "refresh_token", "auth_code", "code_verifier", "token"}) {
        if (const std::optional<QString> secret = text(body, key))
            keepSecret(*secret);
    }
    if (const std::optional<QString> bearer = bearerToken(request))
        keepSecret(*bearer);
}

// --- Tokens ---------------------------------------------------------------------------------

Answer AccountBook::token(const Request &request, const QJsonObject &body)
{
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
    const User *user = userByEmail(*email);
    if (!user || user->password != *password)
        return refusal(400, "invalid_credentials", "Invalid login credentials");
    return json(newSession(*user));
}

Answer AccountBook::refreshGrant(const QJsonObject &body)
{
    const std::optional<QString> refreshToken = text(body, "refresh_token");
    if (!refreshToken)
        return invalidRequest("A refresh token is required");
    const auto found = refreshTokens_.find(*refreshToken);
    if (found == refreshTokens_.end() || !sessionIsLive(found->second.sessionId))
        return refusal(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    if (found->second.used)
        return refusal(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    found->second.used = true;
    const QString sessionId = found->second.sessionId;
    const User *user = userById(sessionOwners_.at(sessionId));
    return json(issueTokens(*user, sessionId));
}

// The code must come from the authorize step and be unused, and the verifier must be the one
// whose challenge went out with it. A wrong verifier leaves the code as it was.
Answer AccountBook::pkceGrant(const QJsonObject &body)
{
    const std::optional<QString> code = text(body, "auth_code");
    const std::optional<QString> verifier = text(body, "code_verifier");
    if (!code || !verifier)
        return invalidRequest("An auth code and a code verifier are required");
    const auto found = codes_.find(*code);
    if (found == codes_.end())
        return refusal(400, "flow_state_not_found", "invalid flow state, no valid flow state found");
    if (challengeOf(*verifier) != found->second.challenge)
        return refusal(400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
    const User *user = userById(found->second.userId);
    codes_.erase(found);
    return json(newSession(*user));
}

// --- Accounts and recovery --------------------------------------------------------------------

Answer AccountBook::signUp(const QJsonObject &body)
{
    const std::optional<QString> email = text(body, "email");
    const std::optional<QString> password = text(body, "password");
    if (!email || !password || email->isEmpty())
        return invalidRequest("An e-mail address and a password are required");
    if (password->size() < 6)
        return refusal(422, "weak_password", "Password should be at least 6 characters.");
    if (const User *existing = userByEmail(*email)) {
        // The service does not tell whether an address has an account: it answers a made-up user
        // with no identity.
        QJsonObject answer = userObject({QUuid::createUuid().toString(QUuid::WithoutBraces), existing->email, {}});
        answer.insert("identities", QJsonArray());
        return json(answer);
    }
    addUser(*email, *password);
    const User &user = *userByEmail(*email);
    return json(signUpNeedsConfirmation_ ? userObject(user) : newSession(user));
}

Answer AccountBook::recover(const QJsonObject &body)
{
    const std::optional<QString> email = text(body, "email");
    if (!email || email->isEmpty())
        return invalidRequest("An e-mail address is required");
    if (const User *user = userByEmail(*email)) {
        const QString code = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
        recoveryCodes_[user->email.toLower()] = code;
        keepSecret(code);
    }
    return json({});
}

Answer AccountBook::verify(const QJsonObject &body)
{
    if (text(body, "type") != QStringLiteral("recovery"))
        return invalidRequest("Only recovery codes are verified here");
    const std::optional<QString> email = text(body, "email");
    const std::optional<QString> code = text(body, "token");
    const User *user = email ? userByEmail(*email) : nullptr;
    const auto kept = user ? recoveryCodes_.find(user->email.toLower()) : recoveryCodes_.end();
    if (!code || kept == recoveryCodes_.end() || kept->second != *code)
        return refusal(403, "otp_expired", "Token has expired or is invalid");
    recoveryCodes_.erase(kept);
    return json(newSession(*user));
}

Answer AccountBook::getUser(const User &user) const
{
    return json(userObject(user));
}

Answer AccountBook::putUser(User &user, const QJsonObject &body)
{
    if (body.contains("password")) {
        const std::optional<QString> password = text(body, "password");
        if (!password)
            return invalidRequest("The password must be a text");
        if (password->size() < 6)
            return refusal(422, "weak_password", "Password should be at least 6 characters.");
        user.password = *password;
        keepSecret(*password);
    }
    return json(userObject(user));
}

// No scope (or "global") ends every session of the user; "others" every one but the caller's.
Answer AccountBook::logout(const Request &request, const QString &accessToken)
{
    const QString scope = queryValue(request, "scope");
    if (!scope.isEmpty() && scope != QLatin1String("global") && scope != QLatin1String("others"))
        return invalidRequest("The scope must be global or others");
    const QString callerSession = sessionOfAccessToken(accessToken);
    const QString userId = sessionOwners_.at(callerSession);
    for (auto session = liveSessions_.begin(); session != liveSessions_.end();) {
        const bool ends =
            sessionOwners_.at(*session) == userId && (scope != QLatin1String("others") || *session != callerSession);
        session = ends ? liveSessions_.erase(session) : std::next(session);
    }
    return noContent();
}

// --- Settings, the feed and the browser sign-in -------------------------------------------------

Answer AccountBook::settings() const
{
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
    if (external_.value(provider) != QJsonValue(true))
        return invalidRequest("Unsupported provider: provider is not enabled");
    if (redirect.isEmpty())
        return invalidRequest("A redirect address is required");
    if (challenge.isEmpty())
        return invalidRequest("PKCE flow requires code_challenge");
    if (queryValue(request, "code_challenge_method").compare(QLatin1String("s256"), Qt::CaseInsensitive) != 0)
        return invalidRequest("The code challenge method must be s256");

    if (!userByEmail(authorizeEmail_))
        addUser(authorizeEmail_, newSecret("pw_"));
    const User &user = *userByEmail(authorizeEmail_);
    const QByteArray stateItem = state.isEmpty() ? QByteArray() : "&state=" + encoded(state);
    QByteArray location = redirect.toUtf8();
    const char separator = redirect.contains(QLatin1Char('?')) ? '&' : '?';
    switch (authorizeAnswer_) {
    case TestAccountService::AuthorizeAnswer::code: {
        const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
        codes_[code] = {user.id, challenge};
        keepSecret(code);
        location += separator + ("code=" + encoded(code)) + stateItem;
        break;
    }
    case TestAccountService::AuthorizeAnswer::sessionInFragment: {
        const QJsonObject session = newSession(user);
        location += "#access_token=" + encoded(session.value("access_token").toString()) +
                    "&refresh_token=" + encoded(session.value("refresh_token").toString());
        if (expiresIn_)
            location += "&expires_in=" + QByteArray::number(*expiresIn_);
        location += "&token_type=bearer" + stateItem;
        break;
    }
    case TestAccountService::AuthorizeAnswer::error:
        location += separator + QByteArray("error=access_denied&error_code=provider_disabled&error_description=") +
                    encoded(QStringLiteral("Sign-in with this provider is not allowed")) + stateItem;
        break;
    }
    return {302, {}, {}, location};
}

// --- Users, sessions and secrets -----------------------------------------------------------------

QString AccountBook::addUser(const QString &email, const QString &password)
{
    keepSecret(password);
    if (User *existing = userByEmail(email)) {
        existing->password = password;
        return existing->id;
    }
    User user{QUuid::createUuid().toString(QUuid::WithoutBraces), email, password};
    users_[email.toLower()] = user;
    return user.id;
}

QString AccountBook::passwordOf(const QString &email) const
{
    const User *user = userByEmail(email);
    return user ? user->password : QString();
}

QString AccountBook::recoveryCodeFor(const QString &email) const
{
    const auto found = recoveryCodes_.find(email.toLower());
    return found == recoveryCodes_.end() ? QString() : found->second;
}

QStringList AccountBook::secrets() const
{
    return QStringList(secrets_.begin(), secrets_.end());
}

AccountBook::User *AccountBook::userByEmail(const QString &email)
{
    const auto found = users_.find(email.toLower());
    return found == users_.end() ? nullptr : &found->second;
}

const AccountBook::User *AccountBook::userByEmail(const QString &email) const
{
    const auto found = users_.find(email.toLower());
    return found == users_.end() ? nullptr : &found->second;
}

AccountBook::User *AccountBook::userById(const QString &id)
{
    for (auto &[email, user] : users_) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

std::optional<QString> AccountBook::bearerToken(const Request &request) const
{
    const auto header = request.headers.find("authorization");
    if (header == request.headers.end() || !header->second.startsWith("Bearer "))
        return std::nullopt;
    return QString::fromUtf8(header->second.mid(7));
}

AccountBook::User *AccountBook::userOfAccessToken(const QString &token)
{
    const QString session = sessionOfAccessToken(token);
    return sessionIsLive(session) ? userById(sessionOwners_.at(session)) : nullptr;
}

QString AccountBook::sessionOfAccessToken(const QString &token) const
{
    const auto found = accessTokens_.find(token);
    return found == accessTokens_.end() ? QString() : found->second;
}

bool AccountBook::sessionIsLive(const QString &sessionId) const
{
    return liveSessions_.count(sessionId) > 0;
}

QJsonObject AccountBook::newSession(const User &user)
{
    return issueTokens(user, openSession(user));
}

QString AccountBook::openSession(const User &user)
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sessionOwners_[sessionId] = user.id;
    liveSessions_.insert(sessionId);
    return sessionId;
}

QJsonObject AccountBook::issueTokens(const User &user, const QString &sessionId)
{
    const QString accessToken = newSecret("at_");
    const QString refreshToken = newSecret("rt_");
    accessTokens_[accessToken] = sessionId;
    refreshTokens_[refreshToken] = {sessionId, false};
    QJsonObject session{{"access_token", accessToken},
                        {"refresh_token", refreshToken},
                        {"token_type", "bearer"},
                        {"user", userObject(user)}};
    if (expiresIn_)
        session.insert("expires_in", *expiresIn_);
    return session;
}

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

QString AccountBook::newSecret(const char *prefix)
{
    std::array<quint32, 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char *>(random.data()), qsizetype(sizeof random));
    const QString secret = QLatin1String(prefix) + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding |
                                                                                      QByteArray::OmitTrailingEquals));
    keepSecret(secret);
    return secret;
}

void AccountBook::keepSecret(const QString &secret)
{
    if (!secret.isEmpty())
        secrets_.insert(secret);
}

} // namespace ravlo::testing
