#pragma once

#include <QMetaType>
#include <QString>

namespace ravlo::account {

// Why an account operation did not give its result: one value for every failure of the
// account-service client, its keyring store and the browser sign-in. Two failures are equal
// when their kind and payload are equal. The account model alone turns them into sentences for
// the user.
struct Failure {
    enum class Kind {
        server,       // a reply status no other rule covers (`status`; 0: not an HTTP reply)
        auth,         // the service refused the request with an error code (`code`)
        cancelled,    // the user cancelled the browser sign-in
        network,      // the request failed in transport; the keyring did not answer in time
        notSignedIn,  // no session is stored, or it is dead; wrong credentials at sign-in
        unauthorized, // the service answered 401
        malformed,    // a reply without what it must hold; input refused before sending
        timedOut,     // a raced operation lost to its time limit
    };

    Kind kind = Kind::network;
    int status = 0; // for `server`
    QString code;   // for `auth`

    static Failure server(int status) { return {Kind::server, status, {}}; }
    static Failure auth(const QString &code) { return {Kind::auth, 0, code}; }
    static Failure of(Kind kind) { return {kind, 0, {}}; }

    // The case name ("server", "auth", "cancelled", ...), as traces and logs write it.
    QString name() const;

    friend bool operator==(const Failure &, const Failure &) = default;
};

} // namespace ravlo::account

Q_DECLARE_METATYPE(ravlo::account::Failure)
