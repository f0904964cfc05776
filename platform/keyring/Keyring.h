#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace ravlo {

// The user's keyring: secrets kept by the desktop (the Secret Service on the session bus),
// each item found by two text attributes, "service" and "account". The layer never lets the
// keyring ask the user anything: a locked collection or item is not unlocked and raises no
// prompt, its items read as `interactionNotAllowed`, and writes to it are refused the same way.
//
//     const Keyring::Reply found = keyring.lookup({service, account}, 400ms);
//     if (found.status == Keyring::Status::ok) ... found.secret ...
//
// Every call blocks its caller for at most `timeout`. The keyring's work runs on a pool of the
// layer's own with at most two threads; a call that does not answer in time is cancelled, its
// late answer is dropped, and the caller hears `timedOut`. A call that hangs never makes the
// pool grow: later calls queue behind it (and time out in their turn). Safe from any thread;
// the object has no signals.
class Keyring : public QObject {
    Q_OBJECT
public:
    // What became of a call; the cases a caller must tell apart.
    enum class Status {
        ok,
        notFound,              // no item with these attributes
        interactionNotAllowed, // the item or its collection is locked, and nothing may ask to unlock it
        authenticationFailed,  // the keyring denied this process access
        refused,               // any other failure: no keyring service, no default collection, an error
        timedOut,              // no answer within the caller's limit; the call was cancelled
    };
    Q_ENUM(Status)

    // An item's identity: its "service" and "account" attributes.
    struct Item {
        QString service;
        QString account;
        friend bool operator==(const Item &, const Item &) = default;
    };

    struct Reply {
        Status status = Status::refused;
        QByteArray secret; // lookup() only, when ok: the secret's bytes as stored
        QString reason;    // when not ok: a readable sentence for a log (never the secret)
    };

    using QObject::QObject;

    // The secret of `item`: ok with the secret, or notFound, interactionNotAllowed, ...
    virtual Reply lookup(const Item &item, std::chrono::milliseconds timeout) = 0;
    // Replaces the secret of the existing `item`; notFound when there is none (nothing is added).
    virtual Reply update(const Item &item, const QByteArray &secret, std::chrono::milliseconds timeout) = 0;
    // Deletes `item`; notFound when there is none.
    virtual Reply remove(const Item &item, std::chrono::milliseconds timeout) = 0;
    // Adds `item` with `secret` and the readable `label` to the default collection, in place of
    // an item with the same attributes there.
    virtual Reply add(const Item &item, const QString &label, const QByteArray &secret,
                      std::chrono::milliseconds timeout) = 0;
};

// The status's name ("ok", "notFound", ...), for logs and test output.
QString statusName(Keyring::Status status);

// The keyring layer of this process: the Secret Service (libsecret), or the scripted in-memory
// fake when RAVLO_KEYRING_BACKEND=fake.
std::unique_ptr<Keyring> createKeyring(QObject *parent = nullptr);

} // namespace ravlo
