// The update feed and its signature: the feed's reader, the version numbers, the signature
// file's and the key's texts, and the whole judgement of a feed. The input is the feed; the
// target signs it with a key of its own, so that the judgement reaches the feed's reader and the
// versions, and judges it again with the input itself as the signature file, which must never be
// offered.
#include "FuzzSupport.h"

#include "services/updates/FeedSignature.h"
#include "services/updates/UpdateCheck.h"
#include "services/updates/UpdateFeed.h"
#include "services/updates/Version.h"

#include <openssl/evp.h>

#include <memory>

namespace {

using namespace ravlo;
using namespace ravlo::updates;

// Makes the one Ed25519 key on the first call and returns the same pointer afterwards, so callers
// must not free it. The seed is fixed, which means that an input is signed alike in every run and
// a finding can be replayed.
EVP_PKEY *signingKey()
{
    static const unsigned char seed[32] = {7};
    static EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    fuzz::check(key != nullptr, "OpenSSL makes the key");
    return key;
}

QByteArray publicKey()
{
    QByteArray bytes(FeedSignature::kPublicKeyBytes, '\0');
    // OpenSSL reads this as the room in the buffer and writes back the bytes used, so it must
    // start at the buffer's size. The check then proves that the key filled the buffer exactly.
    size_t length = static_cast<size_t>(bytes.size());
    fuzz::check(EVP_PKEY_get_raw_public_key(signingKey(), reinterpret_cast<unsigned char *>(bytes.data()), &length) ==
                        1 &&
                    length == FeedSignature::kPublicKeyBytes,
                "OpenSSL gives the public key");
    return bytes;
}

QByteArray sign(const QByteArray &message)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(FeedSignature::kSignatureBytes, '\0');
    size_t length = static_cast<size_t>(signature.size());
    // Ed25519 does its own hashing: the digest argument stays null and the whole message goes
    // through a single EVP_DigestSign call, since the streaming update calls do not serve this key
    // type.
    fuzz::check(context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, signingKey()) == 1 &&
                    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char *>(message.constData()),
                                   static_cast<size_t>(message.size())) == 1,
                "OpenSSL signs");
    return signature;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    static const QByteArray key = publicKey();
    const QString current = QStringLiteral("1.2.0");

    const Outcome<UpdateFeed> feed = UpdateFeed::parse(input);
    if (feed) {
        fuzz::check(feed->page.scheme() == QLatin1String("https") && !feed->page.host().isEmpty(),
                    "a feed's download page is an https address with a host");
        // A version text that does not parse is no failure here; the limits apply to those that
        // do.
        if (const std::optional<Version> version = Version::parse(feed->version)) {
            fuzz::check(!version->numbers().empty() && version->numbers().size() <= 32,
                        "a version has 1 to 32 numbers");
            fuzz::check(*version == *version, "a version equals itself");
        }
    }

    // The signature goes in as a signature file's text: 64 raw bytes become 88 Base64 characters.
    const UpdateCheck signedCheck = UpdateCheck::judge(input, sign(input).toBase64(), key, current);
    if (signedCheck.verdict == UpdateCheck::Verdict::available) {
        fuzz::check(feed.ok(), "only a feed that reads is offered");
        // The comparison is strict, so a correctly signed feed naming 1.2.0 itself must not come
        // back as available.
        fuzz::check(*Version::parse(signedCheck.feed.version) > *Version::parse(current),
                    "only a newer version is offered");
    } else {
        fuzz::check(!signedCheck.reason.isEmpty(), "a check that offers nothing says why");
    }

    // The same bytes serve as feed and as signature file, so passing would take an input that is a
    // valid signature of itself.
    const UpdateCheck forged = UpdateCheck::judge(input, input, key, current);
    fuzz::check(forged.verdict == UpdateCheck::Verdict::failed, "a feed with a forged signature is never offered");

    if (const Outcome<QByteArray> signature = FeedSignature::signatureFromText(input))
        fuzz::check(signature->size() == FeedSignature::kSignatureBytes, "a signature holds 64 bytes");
    // Latin-1 maps each byte to one character, so the key reader sees the input with nothing
    // dropped or replaced.
    if (const Outcome<QByteArray> read = FeedSignature::publicKeyFromText(QString::fromLatin1(input)))
        fuzz::check(read->size() == FeedSignature::kPublicKeyBytes, "a key holds 32 bytes");
    return 0;
}
