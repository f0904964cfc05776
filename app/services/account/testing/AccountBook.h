#pragma once

#include "TestAccountService.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>

namespace ravlo::testing {

// What the local account service knows and how it answers: its users, their sessions with the
// access and refresh tokens, the codes of the browser sign-in and the recovery codes, and one
// handler per endpoint. Not thread-safe: TestAccountService calls it under its own mutex.
//
// Sessions: a sign-in of any kind opens a session with one access token and one refresh token.
// A refresh gives the session a new pair; the old refresh token is used up, the old access token
// stays valid (as a signed token does until its expiry). Logging out ends sessions, and with
// them every token they were given. Tokens do not expire by time.
class AccountBook {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray location; // for a redirect
    };

    explicit AccountBook(QString publishableKey);

    Answer answer(const TestAccountService::Request &request);
    // Keeps the passwords and verifiers a request carries among the secrets, whoever answers it.
    void noteSecretsOf(const TestAccountService::Request &request);

    QString addUser(const QString &email, const QString &password);
    QString passwordOf(const QString &email) const;
    QString recoveryCodeFor(const QString &email) const;
    QStringList secrets() const;

    void setExpiresIn(std::optional<double> seconds) { expiresIn_ = seconds; }
    void setExternalProviders(const QJsonObject &external) { external_ = external; }
    void setFeedUrl(const QJsonValue &url) { feedUrl_ = url; }
    void setSignUpNeedsConfirmation(bool needed) { signUpNeedsConfirmation_ = needed; }
    void setAuthorizeAnswer(TestAccountService::AuthorizeAnswer answer, const QString &email);

private:
    struct User {
        QString id;
        QString email;
        QString password;
    };
    struct RefreshToken {
        QString sessionId;
        bool used = false;
    };
    struct FlowState { // a code of the browser sign-in, waiting for its exchange
        QString userId;
        QString challenge;
    };

    Answer route(const TestAccountService::Request &request);
    Answer token(const TestAccountService::Request &request, const QJsonObject &body);
    Answer passwordGrant(const QJsonObject &body);
    Answer refreshGrant(const QJsonObject &body);
    Answer pkceGrant(const QJsonObject &body);
    Answer signUp(const QJsonObject &body);
    Answer recover(const QJsonObject &body);
    Answer verify(const QJsonObject &body);
    Answer getUser(const User &user) const;
    Answer putUser(User &user, const QJsonObject &body);
    Answer logout(const TestAccountService::Request &request, const QString &accessToken);
    Answer settings() const;
    Answer feed(const QJsonObject &body) const;
    Answer authorize(const TestAccountService::Request &request);

    User *userByEmail(const QString &email);
    const User *userByEmail(const QString &email) const;
    User *userById(const QString &id);
    std::optional<QString> bearerToken(const TestAccountService::Request &request) const;
    User *userOfAccessToken(const QString &token);
    QString sessionOfAccessToken(const QString &token) const;
    bool sessionIsLive(const QString &sessionId) const;
    QJsonObject newSession(const User &user); // opens a session and answers its tokens
    QJsonObject userObject(const User &user) const;
    QString openSession(const User &user);
    QJsonObject issueTokens(const User &user, const QString &sessionId);
    QString newSecret(const char *prefix);
    void keepSecret(const QString &secret);

    QString publishableKey_;
    std::map<QString, User> users_; // by e-mail address in lower case
    std::set<QString> liveSessions_;
    std::map<QString, QString> sessionOwners_;      // session id → user id
    std::map<QString, QString> accessTokens_;       // token → session id
    std::map<QString, RefreshToken> refreshTokens_; // token → its session
    std::map<QString, FlowState> codes_;            // code → flow state
    std::map<QString, QString> recoveryCodes_;      // e-mail in lower case → the last code mailed
    std::set<QString> secrets_;                     // every token, code and password issued or received

    std::optional<double> expiresIn_ = 3600.0;
    QJsonObject external_{{"apple", true}, {"google", true}};
    QJsonValue feedUrl_ = QStringLiteral("https://downloads.example.com/ravlo/enterprise/feed.xml");
    bool signUpNeedsConfirmation_ = false;
    TestAccountService::AuthorizeAnswer authorizeAnswer_ = TestAccountService::AuthorizeAnswer::code;
    QString authorizeEmail_ = QStringLiteral("browser.user@example.com");
};

} // namespace ravlo::testing
