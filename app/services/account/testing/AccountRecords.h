#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>

namespace ravlo::testing {

// The memory of the local account service: its users, their sessions with the access and
// refresh tokens, the codes of the browser sign-in, the recovery codes, and every secret issued
// or received. Not thread-safe: the service uses it under its own mutex.
//
// A sign-in of any kind opens a session with one access token and one refresh token. Renewing
// gives the session a new pair; the old refresh token is used up, the old access token stays
// valid (as a signed token does until its expiry). Ending a session ends every token it was
// given. Tokens do not expire by time.
class AccountRecords {
public:
    struct User {
        QString id; // a UUID
        QString email;
        QString password;
    };
    struct Tokens {
        QString access;
        QString refresh;
    };
    enum class RefreshTokenState {
        live,
        used,
        unknown, // never issued, or its session has ended
    };
    struct FlowState { // a code of the browser sign-in, waiting for its exchange
        QString userId;
        QString challenge;
    };

    // Adds a user, or gives the user of that address (in any case) this password; the user's id.
    QString addUser(const QString &email, const QString &password);
    User *userByEmail(const QString &email);
    const User *userByEmail(const QString &email) const;
    User *userById(const QString &id);

    Tokens openSession(const User &user);
    RefreshTokenState stateOf(const QString &refreshToken) const;
    // Uses up a live refresh token and gives its session a new pair; the session's user.
    const User &renew(const QString &refreshToken, Tokens &renewed);
    User *userOfAccessToken(const QString &accessToken); // null unless its session is live
    // Ends every session of the access token's user, or every one but the token's own.
    void endSessions(const QString &accessToken, bool keepOwn);

    QString newFlowCode(const User &user, const QString &challenge);
    std::optional<FlowState> flowState(const QString &code) const;
    void useFlowCode(const QString &code);

    QString newRecoveryCode(const User &user); // replaces the user's earlier one
    QString recoveryCodeFor(const QString &email) const;
    bool takeRecoveryCode(const User &user, const QString &code); // true once for the right code

    QString newSecret(const char *prefix); // a random token with a prefix that tells its kind
    void keepSecret(const QString &secret);
    QStringList secrets() const;

private:
    QString sessionOf(const QString &accessToken) const;
    Tokens issueTokens(const QString &sessionId);

    std::map<QString, User> users_;            // by e-mail address in lower case
    std::map<QString, QString> sessionOwners_; // session id → user id
    std::set<QString> liveSessions_;
    std::map<QString, QString> accessTokens_; // token → session id
    struct RefreshToken {
        QString sessionId;
        bool used = false;
    };
    std::map<QString, RefreshToken> refreshTokens_;
    std::map<QString, FlowState> codes_;
    std::map<QString, QString> recoveryCodes_; // e-mail in lower case → the last code mailed
    std::set<QString> secrets_;
};

} // namespace ravlo::testing
