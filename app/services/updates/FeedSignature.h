#pragma once

#include "outcome/Outcome.h"

#include <QByteArray>
#include <QString>

// The Ed25519 signature of the update feed: a detached signature over the feed's exact bytes,
// checked with the public key built into the application (OpenSSL). Safe from any thread.
namespace ravlo::updates::FeedSignature {

inline constexpr qsizetype kPublicKeyBytes = 32;
inline constexpr qsizetype kSignatureBytes = 64;

// The 32 raw bytes of a public key written as text: 64 hexadecimal digits, or base64 (with or
// without padding) of 32 bytes. Spaces and line breaks around it are ignored. Anything else is
// a Problem saying what was wrong.
Outcome<QByteArray> publicKeyFromText(const QString &text);

// The 64 raw bytes of a signature file: base64 of the signature, with spaces and line breaks
// around it ignored. Anything else (a truncated or empty file, other bytes) is a Problem.
Outcome<QByteArray> signatureFromText(const QByteArray &text);

// Whether `signature` (64 bytes) is an Ed25519 signature of exactly `message` by `publicKey`
// (32 raw bytes). False for keys or signatures of another size.
bool verifies(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);

} // namespace ravlo::updates::FeedSignature
