#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo::testing {

// A local account service for tests: an HTTPS server on 127.0.0.1 that answers the requests of
// the account client as a Supabase Auth project does (password and refresh-token sign-in, the
// PKCE exchange, sign-up, password recovery, the user, logout, settings, the enterprise feed and
// the browser's authorize address), with users, tokens and codes of its own kept in memory.
//
// Its certificate is made when it starts, signed by a certificate authority of its own (caFile(),
// for RAVLO_TEST_CA_FILE). A test can replace the next answer to a request (script), keep the
// next request waiting until it releases it (hold), and read every request it received (the
// log). Every request must carry the header "apikey" with publishableKey(), else it is answered
// 401.
//
// Thread safety: every member may be called from any thread while the server's own threads
// answer requests; one mutex guards the service's state.
class TestAccountService {
public:
    TestAccountService(); // the server answers once the constructor returns
    ~TestAccountService();
    TestAccountService(const TestAccountService &) = delete;
    TestAccountService &operator=(const TestAccountService &) = delete;

    QString address() const;        // "https://127.0.0.1:<port>" (no path)
    QString caFile() const;         // the PEM file of the authority that signed the server's certificate
    QString publishableKey() const; // 46 characters: "sb_publishable_" and 31 of [A-Za-z0-9_-]

    // Adds a user (or gives an existing one this password) and returns the user's id, a UUID.
    QString addUser(const QString &email, const QString &password);
    QString passwordOf(const QString &email) const;      // empty for an unknown address
    QString recoveryCodeFor(const QString &email) const; // the code the last recover request "mailed"; empty: none

    void
    setExpiresIn(std::optional<double> seconds); // in session replies; nullopt leaves "expires_in" out; default 3600
    void setExternalProviders(
        const QJsonObject &external);       // "external" of auth/v1/settings; default {"apple":true,"google":true}
    void setFeedUrl(const QJsonValue &url); // "url" of the feed reply; default a valid https address
    // Whether a new address's sign-up is answered without a session, as when the address must be
    // confirmed first; default false.
    void setSignUpNeedsConfirmation(bool needed);

    // What the authorize address redirects to: a code for the PKCE exchange, the session's tokens
    // in the fragment, or a refusal; and whom the browser signs in as (a user added before).
    enum class AuthorizeAnswer { code, sessionInFragment, error };
    void setAuthorizeAnswer(AuthorizeAnswer answer, const QString &email);

    // A reply that replaces the real answer of the next request to (method, path); replies for
    // the same (method, path) are used in the order scripted. The request is logged as usual, and
    // the state of the service does not change.
    struct Reply {
        int status = 200;
        QByteArray body;
        std::chrono::milliseconds delay{0}; // how long the server waits before answering
        QByteArray contentType = "application/json";
    };
    void script(const QByteArray &method, const QString &path, Reply reply);

    // The next request to (method, path) waits in the server until release(); waitUntilHeld()
    // returns once it has arrived (false when none arrived within a generous bound). The held
    // request is then answered as it would have been (or by its scripted reply).
    void hold(const QByteArray &method, const QString &path);
    bool waitUntilHeld();
    void release();

    struct Request {
        QByteArray method;
        QString path;                             // such as "/auth/v1/token"
        QString query;                            // as sent, without the "?"
        std::map<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    std::vector<Request> requests() const;                      // every request received, in order
    std::vector<Request> requestsTo(const QString &path) const; // those to this path
    void clearLog();

    // Every access token, refresh token, code and password the service has issued or been given:
    // for tests that check that none of them reaches a log.
    QStringList secretsIssued() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ravlo::testing
