#pragma once

#include <QByteArray>

#include <memory>

namespace ravlo::updates::testing {

// An Ed25519 key pair made by OpenSSL for one test: feeds are signed with it, and the updater
// is given its public key, so that no key is ever committed.
class SigningKey {
public:
    SigningKey(); // throws std::runtime_error when OpenSSL cannot make a key
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    QByteArray publicKey() const;                     // the 32 raw bytes
    QByteArray sign(const QByteArray &message) const; // the 64 raw bytes of the signature

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ravlo::updates::testing
