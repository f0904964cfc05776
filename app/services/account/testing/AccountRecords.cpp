/*
 * Keeps users, sessions, tokens and codes in maps that refer to one another by id instead of by
 * pointer. An access or refresh token leads to a session id, sessionOwners_ turns that into a user
 * id, and userById finds the user. Membership in liveSessions_ decides whether a session's tokens
 * still count, so ending a session erases one set entry and leaves the token maps alone. Entries
 * of sessionOwners_ are not erased either, which is why looking up the owner of a live session
 * with at() cannot throw.
 */
#include "AccountRecords.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QUuid>

#include <array>

namespace ravlo::testing {

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QString AccountRecords::addUser(const QString &email, const QString &password)
{
    keepSecret(password);
    // A known address keeps its id and only gets the new password, so sessions already opened for
    // that id still find their user.
    if (User *existing = userByEmail(email)) {
        existing->password = password;
        return existing->id;
    }
    const User user{newUuid(), email, password};
    users_[email.toLower()] = user;
    return user.id;
}

AccountRecords::User *AccountRecords::userByEmail(const QString &email)
{
    const auto found = users_.find(email.toLower());
    return found == users_.end() ? nullptr : &found->second;
}

const AccountRecords::User *AccountRecords::userByEmail(const QString &email) const
{
    const auto found = users_.find(email.toLower());
    return found == users_.end() ? nullptr : &found->second;
}

AccountRecords::User *AccountRecords::userById(const QString &id)
{
    // The map is keyed by address, so finding an id takes a scan. The returned pointer stays good
    // when other users are added, because std::map does not move its nodes.
    for (auto &[email, user] : users_) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

// --- Sessions and their tokens --------------------------------------------------------------------

AccountRecords::Tokens AccountRecords::openSession(const User &user)
{
    const QString sessionId = newUuid();
    sessionOwners_[sessionId] = user.id;
    liveSessions_.insert(sessionId);
    return issueTokens(sessionId);
}

AccountRecords::RefreshTokenState AccountRecords::stateOf(const QString &refreshToken) const
{
    const auto found = refreshTokens_.find(refreshToken);
    // The session is checked before the used flag, so a used token of an ended session is unknown,
    // not used.
    if (found == refreshTokens_.end() || liveSessions_.count(found->second.sessionId) == 0)
        return RefreshTokenState::unknown;
    return found->second.used ? RefreshTokenState::used : RefreshTokenState::live;
}

const AccountRecords::User &AccountRecords::renew(const QString &refreshToken, Tokens &renewed)
{
    // Throws std::out_of_range for a token that was never issued, and checks neither the used flag
    // nor the session. Callers need stateOf to say live first.
    RefreshToken &token = refreshTokens_.at(refreshToken);
    token.used = true;
    const QString sessionId = token.sessionId; // before issueTokens changes the map
    renewed = issueTokens(sessionId);
    return *userById(sessionOwners_.at(sessionId));
}

AccountRecords::User *AccountRecords::userOfAccessToken(const QString &accessToken)
{
    const QString session = sessionOf(accessToken);
    // An unknown token gives a null session id, which is not in the set, so at() is reached only
    // for a session that has an owner.
    return liveSessions_.count(session) > 0 ? userById(sessionOwners_.at(session)) : nullptr;
}

void AccountRecords::endSessions(const QString &accessToken, bool keepOwn)
{
    const QString own = sessionOf(accessToken);
    const auto owner = sessionOwners_.find(own);
    // The owner is looked up among all sessions, not just live ones, so a token whose own session
    // has ended still identifies the user whose other sessions end.
    if (owner == sessionOwners_.end())
        return;
    const QString userId = owner->second;
    for (auto session = liveSessions_.begin(); session != liveSessions_.end();) {
        const bool ends = sessionOwners_.at(*session) == userId && (!keepOwn || *session != own);
        // erase returns the next iterator, as the erased one may not be advanced. With sessions A
        // and B of one user and a token of A, keepOwn leaves A; without it both go.
        session = ends ? liveSessions_.erase(session) : std::next(session);
    }
}

QString AccountRecords::sessionOf(const QString &accessToken) const
{
    const auto found = accessTokens_.find(accessToken);
    return found == accessTokens_.end() ? QString() : found->second;
}

AccountRecords::Tokens AccountRecords::issueTokens(const QString &sessionId)
{
    const Tokens tokens{newSecret("at_"), newSecret("rt_")};
    accessTokens_[tokens.access] = sessionId;
    refreshTokens_[tokens.refresh] = {sessionId, false};
    return tokens;
}

// --- Codes ------------------------------------------------------------------------------------------

QString AccountRecords::newFlowCode(const User &user, const QString &challenge)
{
    const QString code = newUuid();
    codes_[code] = {user.id, challenge};
    keepSecret(code);
    return code;
}

std::optional<AccountRecords::FlowState> AccountRecords::flowState(const QString &code) const
{
    const auto found = codes_.find(code);
    return found == codes_.end() ? std::nullopt : std::optional(found->second);
}

void AccountRecords::useFlowCode(const QString &code)
{
    codes_.erase(code);
}

QString AccountRecords::newRecoveryCode(const User &user)
{
    // The upper bound is exclusive, so codes run from 100000 to 999999 and have six digits without
    // a leading zero.
    const QString code = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
    recoveryCodes_[user.email.toLower()] = code;
    keepSecret(code);
    return code;
}

QString AccountRecords::recoveryCodeFor(const QString &email) const
{
    const auto found = recoveryCodes_.find(email.toLower());
    return found == recoveryCodes_.end() ? QString() : found->second;
}

bool AccountRecords::takeRecoveryCode(const User &user, const QString &code)
{
    const auto kept = recoveryCodes_.find(user.email.toLower());
    // A wrong code leaves the kept one in place, so a later try with the right code still
    // succeeds.
    if (kept == recoveryCodes_.end() || kept->second != code)
        return false;
    recoveryCodes_.erase(kept);
    return true;
}

// --- Secrets ----------------------------------------------------------------------------------------

QString AccountRecords::newSecret(const char *prefix)
{
    // Eight 32-bit numbers make 32 bytes, which become 43 Base64 characters once the padding is
    // dropped; with "at_" in front the token has 46.
    std::array<quint32, 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char *>(random.data()), qsizetype(sizeof random));
    const QString secret = QLatin1String(prefix) + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding |
                                                                                      QByteArray::OmitTrailingEquals));
    keepSecret(secret);
    return secret;
}

void AccountRecords::keepSecret(const QString &secret)
{
    if (!secret.isEmpty())
        secrets_.insert(secret);
}

QStringList AccountRecords::secrets() const
{
    return QStringList(secrets_.begin(), secrets_.end());
}

} // namespace ravlo::testing
