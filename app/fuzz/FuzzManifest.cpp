// The seal of a bundle: the signed MANIFEST compared with the bundle's own description
// (BundleManifest::difference), and the whole check of MANIFEST and MANIFEST.sig in a small
// bundle folder (BundleSeal::problemWith).
//
// Input: the manifest, then optionally a NUL byte and the text of MANIFEST.sig. Without a
// signature text the target signs the manifest itself with its own key, so that inputs get
// past the signature check and reach the comparison.
#include "FuzzSupport.h"

#include "engine/seal/BundleManifest.h"
#include "engine/seal/BundleSeal.h"

#include <openssl/evp.h>

#include <memory>
#include <unistd.h>

// BundleSeal.cpp refers to the key the application's build generates; this target passes its
// own key instead.
extern "C" const unsigned char ravlo_seal_public_key[32] = {};

namespace ravlo {
namespace {

using fuzz::check;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A fixed Ed25519 key, so that a crash found with a signed input reproduces.
EVP_PKEY *signingKey()
{
    static const Key key = [] {
        unsigned char seed[32];
        for (int i = 0; i < 32; ++i)
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed), EVP_PKEY_free);
    }();
    check(key != nullptr, "the signing key can be made");
    return key.get();
}

QByteArray publicKey()
{
    static const QByteArray key = [] {
        QByteArray raw(32, Qt::Uninitialized);
        size_t length = static_cast<size_t>(raw.size());
        check(EVP_PKEY_get_raw_public_key(signingKey(), reinterpret_cast<unsigned char *>(raw.data()), &length) == 1,
              "the public key can be read");
        return raw;
    }();
    return key;
}

QByteArray signatureText(const QByteArray &manifest)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t length = sizeof signature;
    check(context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, signingKey()) == 1 &&
              EVP_DigestSign(context.get(), signature, &length,
                             reinterpret_cast<const unsigned char *>(manifest.constData()),
                             static_cast<size_t>(manifest.size())) == 1,
          "the manifest can be signed");
    return QByteArray(reinterpret_cast<const char *>(signature), static_cast<qsizetype>(length)).toBase64() + '\n';
}

// A bundle of a folder, a file, a hidden file and a link, made once; its MANIFEST and
// MANIFEST.sig are rewritten for every input (the description leaves both out).
const QString &bundle()
{
    static const QString folder = [] {
        const QString root = fuzz::scratchFolder() + QStringLiteral("/bundle");
        check(QDir().mkpath(root + QStringLiteral("/engine")) && QDir().mkpath(root + QStringLiteral("/models")),
              "the bundle's folders can be made");
        fuzz::writeFile(root + QStringLiteral("/engine/decoder.bin"), QByteArrayLiteral("decoder"));
        fuzz::writeFile(root + QStringLiteral("/.hidden"), QByteArray());
        check(::symlink("engine/decoder.bin", qPrintable(root + QStringLiteral("/decoder"))) == 0,
              "the bundle's link can be made");
        return root;
    }();
    return folder;
}

const QByteArray &description()
{
    static const QByteArray text = [] {
        QString problem;
        const std::optional<QByteArray> described = BundleManifest::describe(bundle(), &problem);
        check(described.has_value(), "the bundle can be described");
        return *described;
    }();
    return text;
}

void compare(const QByteArray &manifest)
{
    const QString difference = BundleManifest::difference(manifest, description());
    check(difference.isEmpty() == (manifest == description()), "a manifest differs exactly when it is not equal");
    const QString reverse = BundleManifest::difference(description(), manifest);
    check(reverse.isEmpty() == (manifest == description()), "a description differs exactly when it is not equal");
}

void checkSeal(const QByteArray &manifest, const std::optional<QByteArray> &givenSignature)
{
    fuzz::writeFile(bundle() + QStringLiteral("/MANIFEST"), manifest);
    fuzz::writeFile(bundle() + QStringLiteral("/MANIFEST.sig"),
                    givenSignature ? *givenSignature : signatureText(manifest));
    const QString problem = BundleSeal::problemWith(bundle(), publicKey());
    if (!givenSignature)
        check(problem.isEmpty() == (manifest == description()), "a signed manifest passes exactly when it is true");
}

} // namespace
} // namespace ravlo

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArray manifest = split < 0 ? input : input.left(split);
    const std::optional<QByteArray> signature =
        split < 0 ? std::nullopt : std::optional<QByteArray>(input.mid(split + 1));
    compare(manifest);
    checkSeal(manifest, signature);
    return 0;
}
