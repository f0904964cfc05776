/*
 * Turns the text forms of an Ed25519 key and signature into raw bytes and checks a signature with
 * them. Both readers trim the text, decode it strictly and then check the length, so a value they
 * return has the size that verifies() demands.
 */
#include "FeedSignature.h"

#include "engine/seal/Ed25519.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace ravlo::updates::FeedSignature {
namespace {

bool isHex(const QByteArray &text)
{
    // QByteArray::fromHex skips characters that are not hexadecimal digits, so the text is checked
    // before it is decoded.
    return std::all_of(text.cbegin(), text.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Strict base64 (the standard alphabet, padding optional): none for any other byte.
std::optional<QByteArray> fromBase64(const QByteArray &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

Outcome<QByteArray> publicKeyFromText(const QString &text)
{
    const QByteArray trimmed = text.trimmed().toLatin1();
    // Length tells the forms apart: 32 bytes take 64 hexadecimal digits but 43 or 44 characters of
    // base64. Read as base64, 64 characters without padding would give 48 bytes.
    if (trimmed.size() == 2 * kPublicKeyBytes && isHex(trimmed))
        return QByteArray::fromHex(trimmed);
    const std::optional<QByteArray> decoded = fromBase64(trimmed);
    if (!decoded)
        return Problem{QStringLiteral("the public key is neither 64 hexadecimal digits nor base64")};
    if (decoded->size() != kPublicKeyBytes)
        return Problem{
            QStringLiteral("the public key holds %1 bytes, not %2").arg(decoded->size()).arg(kPublicKeyBytes)};
    return *decoded;
}

Outcome<QByteArray> signatureFromText(const QByteArray &text)
{
    // A line break at the file's end would make the strict decoding fail.
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Problem{QStringLiteral("the signature file is empty")};
    const std::optional<QByteArray> decoded = fromBase64(trimmed);
    if (!decoded)
        return Problem{QStringLiteral("the signature file is not base64")};
    // Truncated text can still be sound base64: 84 characters decode to 63 bytes and are refused
    // here.
    if (decoded->size() != kSignatureBytes)
        return Problem{
            QStringLiteral("the signature holds %1 bytes, not %2").arg(decoded->size()).arg(kSignatureBytes)};
    return *decoded;
}

bool verifies(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes)
        return false;
    return ed25519Verifies(message, signature, publicKey);
}

} // namespace ravlo::updates::FeedSignature
