// ravlo-seal --key <private key, PEM> <bundle folder>
//
// Describes the bundle (every file, folder and link, see app/engine/BundleManifest.h), signs
// the description with the Ed25519 key and writes <bundle>/MANIFEST and <bundle>/MANIFEST.sig
// (the signature in base64 and a line feed). Each file is replaced atomically. Exits with 0 on
// success, 1 with a message on standard error otherwise, 2 on a wrong command line.

#include "engine/seal/BundleManifest.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Returns the raw signature of message, or nullopt with the reason in *problem, which must not be
// null. On success *problem is left as it was.
std::optional<QByteArray> sign(const QByteArray &message, const QString &keyFile, QString *problem)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1 could not be read: %2").arg(keyFile, file.errorString());
        return std::nullopt;
    }
    const QByteArray pem = file.readAll();
    // The BIO reads straight from pem's memory without copying it, so pem has to outlive it; being
    // declared first, it is destroyed last.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())),
                                                        BIO_free);
    // With no password callback given, OpenSSL falls back to its own, which asks for the
    // passphrase on the terminal if the key is encrypted.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    // The type check matters because the PEM reader accepts other kinds of private key too, such
    // as RSA.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        *problem = QStringLiteral("%1 holds no Ed25519 private key").arg(keyFile);
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes. length goes in as the room in the buffer and comes back as
    // the bytes written.
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = static_cast<size_t>(signature.size());
    // Ed25519 hashes internally, so the digest argument has to be null, and it signs the whole
    // message in one call rather than through updates.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       static_cast<size_t>(message.size())) != 1) {
        *problem = QStringLiteral("the manifest could not be signed");
        return std::nullopt;
    }
    signature.truncate(static_cast<qsizetype>(length));
    return signature;
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *problem)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() renames over path. If a step fails,
    // commit() is not reached or returns false, and a file already at path keeps its old content.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *problem = QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    return false;
}

// Returns the exit code, so that main can report and leave in one statement.
int fail(const QString &problem)
{
    std::fprintf(stderr, "ravlo-seal: %s\n", qPrintable(problem));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The QByteArray makes this a comparison of text; two plain char pointers would compare
    // addresses. The four arguments include the program's name.
    if (argc != 4 || QByteArray(argv[1]) != "--key") {
        std::fprintf(stderr, "usage: ravlo-seal --key <private key.pem> <bundle folder>\n");
        return 2;
    }
    const QString keyFile = QFile::decodeName(argv[2]);
    const QString bundle = QFile::decodeName(argv[3]);

    QString problem;
    const std::optional<QByteArray> manifest = ravlo::BundleManifest::describe(bundle, &problem);
    if (!manifest)
        return fail(problem);
    // Signing works on the bytes in memory and comes before either write, so an unusable key
    // leaves both files in the bundle untouched.
    const std::optional<QByteArray> signature = sign(*manifest, keyFile, &problem);
    if (!signature)
        return fail(problem);
    const QString folder = bundle + QLatin1Char('/');
    // The bytes written are the very ones signed. The signature is written second, and skipped if
    // the manifest could not be replaced. Its 64 bytes become 88 base64 characters, 89 with the
    // line feed.
    if (!writeAtomically(folder + QLatin1String(ravlo::BundleManifest::kManifestName), *manifest, &problem) ||
        !writeAtomically(folder + QLatin1String(ravlo::BundleManifest::kSignatureName), signature->toBase64() + '\n',
                         &problem))
        return fail(problem);
    return 0;
}
