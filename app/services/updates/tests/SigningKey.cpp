/*
 * Makes an Ed25519 key with OpenSSL's EVP calls, gives out its raw public half and signs messages
 * with the private half, throwing std::runtime_error when a call fails.
 */
#include "SigningKey.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ravlo::updates::testing {

struct SigningKey::Private {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

SigningKey::SigningKey() : d(std::make_unique<Private>())
{
    d->key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!d->key)
        throw std::runtime_error("OpenSSL could not make an Ed25519 key");
}

// Defined here, where Private is complete, as unique_ptr needs to delete it.
SigningKey::~SigningKey() = default;

QByteArray SigningKey::publicKey() const
{
    // The first call, given no buffer, only reports the length; the second fills a buffer of that
    // size.
    size_t length = 0;
    if (EVP_PKEY_get_raw_public_key(d->key.get(), nullptr, &length) != 1)
        throw std::runtime_error("OpenSSL could not give the key's public half");
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    if (EVP_PKEY_get_raw_public_key(d->key.get(), reinterpret_cast<unsigned char *>(bytes.data()), &length) != 1)
        throw std::runtime_error("OpenSSL could not give the key's public half");
    return bytes;
}

QByteArray SigningKey::sign(const QByteArray &message) const
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    const auto size = static_cast<size_t>(message.size());
    // Ed25519 hashes the message itself, so no digest is named, and it signs in one call rather
    // than by updates. The first EVP_DigestSign has no buffer and only asks for the signature's
    // size.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, d->key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, bytes, size) != 1)
        throw std::runtime_error("OpenSSL could not sign");
    QByteArray signature(static_cast<qsizetype>(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes, size) != 1)
        throw std::runtime_error("OpenSSL could not sign");
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

} // namespace ravlo::updates::testing
