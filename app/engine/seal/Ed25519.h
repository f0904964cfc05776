#pragma once

#include <QByteArray>

namespace ravlo {

// Whether `signature` is the Ed25519 signature of `message` under `publicKey` (the 32 raw bytes
// of the key). False for a key or signature of the wrong size and for any failure of OpenSSL.
// A pure function; safe from any thread.
bool ed25519Verifies(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);

} // namespace ravlo
