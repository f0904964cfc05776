/*
 * Chooses the backend anew at each call: exactly "fake" gives the in-memory one, any other value
 * or none libsecret.
 */
#include "Keyring.h"

#include "fake/FakeKeyring.h"
#include "linux/SecretKeyring.h"

namespace ravlo {

std::unique_ptr<Keyring> createKeyring(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_KEYRING_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeKeyring>(parent);
    return std::make_unique<SecretKeyring>(parent);
}

} // namespace ravlo
