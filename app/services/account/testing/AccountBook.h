#pragma once

#include "AccountRecords.h"
#include "TestAccountService.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo::testing {

// How the local account service answers: one handler per endpoint over the service's records,
// with the settings a test chose. Not thread-safe: TestAccountService calls it under its own
// mutex.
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
    // Keeps the passwords, codes and tokens a request carries among the secrets, whoever answers it.
    void noteSecretsOf(const TestAccountService::Request &request);

    AccountRecords &records() { return records_; }
    const AccountRecords &records() const { return records_; }

    void setExpiresIn(std::optional<double> seconds) { expiresIn_ = seconds; }
    void setExternalProviders(const QJsonObject &external) { external_ = external; }
    void setFeedUrl(const QJsonValue &url) { feedUrl_ = url; }
    void setSignUpNeedsConfirmation(bool needed) { signUpNeedsConfirmation_ = needed; }
    void setAuthorizeAnswer(TestAccountService::AuthorizeAnswer answer, const QString &email);

private:
    using User = AccountRecords::User;

    Answer route(const TestAccountService::Request &request);
    Answer token(const TestAccountService::Request &request, const QJsonObject &body);
    Answer passwordGrant(const QJsonObject &body);
    Answer refreshGrant(const QJsonObject &body);
    Answer pkceGrant(const QJsonObject &body);
    Answer signUp(const QJsonObject &body);
    Answer recover(const QJsonObject &body);
    Answer verify(const QJsonObject &body);
    Answer putUser(User &user, const QJsonObject &body);
    Answer logout(const TestAccountService::Request &request, const QString &accessToken);
    Answer settings() const;
    Answer feed(const QJsonObject &body) const;
    Answer authorize(const TestAccountService::Request &request);

    QJsonObject newSession(const User &user); // opens a session and answers its tokens
    QJsonObject sessionReply(const User &user, const AccountRecords::Tokens &tokens) const;
    QJsonObject userObject(const User &user) const;

    QString publishableKey_;
    AccountRecords records_;
    std::optional<double> expiresIn_ = 3600.0;
    QJsonObject external_{{"apple", true}, {"google", true}};
    QJsonValue feedUrl_ = QStringLiteral("https://downloads.example.com/ravlo/enterprise/feed.xml");
    bool signUpNeedsConfirmation_ = false;
    TestAccountService::AuthorizeAnswer authorizeAnswer_ = TestAccountService::AuthorizeAnswer::code;
    QString authorizeEmail_ = QStringLiteral("browser.user@example.com");
};

} // namespace ravlo::testing
