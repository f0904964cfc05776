#pragma once

#include "keyring/BoundedCalls.h"
#include "keyring/Keyring.h"

namespace ravlo {

// The keyring of the desktop session through libsecret (the Secret Service on the session
// bus). Items carry the schema "ai.corvanel.app.Secret" with the attributes "service" and
// "account"; a search matches those two attributes only, whatever schema wrote the item. Each
// call runs on the layer's pool under a cancellable that a time-out cancels. Nothing here
// unlocks: locked items and collections are found out and answered as interactionNotAllowed,
// so the keyring never shows a prompt.
class SecretKeyring : public Keyring {
    Q_OBJECT
public:
    explicit SecretKeyring(QObject *parent = nullptr);
    ~SecretKeyring() override;

    Reply lookup(const Item &item, std::chrono::milliseconds timeout) override;
    Reply update(const Item &item, const QByteArray &secret, std::chrono::milliseconds timeout) override;
    Reply remove(const Item &item, std::chrono::milliseconds timeout) override;
    Reply add(const Item &item, const QString &label, const QByteArray &secret,
              std::chrono::milliseconds timeout) override;

private:
    BoundedCalls pool_{2}; // ends by cancelling what is still at work
};

} // namespace ravlo
