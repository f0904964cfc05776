#include "TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QFile>

#include <memory>
#include <stdexcept>
#include <string>

namespace ravlo::testing {

namespace {

template <auto free> struct Freer {
    template <typename T> void operator()(T *pointer) const { free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION_free>>;
using File = std::unique_ptr<BIO, Freer<BIO_free_all>>;
using Number = std::unique_ptr<BIGNUM, Freer<BN_free>>;

constexpr long kHour = 3600;
constexpr long kWeek = 7 * 24 * kHour;

[[noreturn]] void fail(const std::string &step)
{
    char reason[256] = "no reason given";
    if (const unsigned long code = ERR_get_error(); code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw std::runtime_error("test certificates could not be made: " + step + ": " + reason);
}

void check(bool done, const std::string &step)
{
    if (!done)
        fail(step);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "making a key");
    return key;
}

void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension != nullptr, std::string("making the extension ") + OBJ_nid2sn(nid));
    check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

// A certificate for `key` named `commonName`, without extensions and not yet signed; its issuer
// is `issuer`'s subject, or its own for a self-signed one (issuer null).
Certificate newCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer)
{
    Certificate certificate(X509_new());
    check(certificate != nullptr, "making a certificate");
    X509 *made = certificate.get();
    check(X509_set_version(made, X509_VERSION_3) == 1, "setting the version");
    const Number serial(BN_new());
    check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(made)) != nullptr,
          "choosing a serial number");
    check(X509_gmtime_adj(X509_getm_notBefore(made), -kHour) && X509_gmtime_adj(X509_getm_notAfter(made), kWeek),
          "setting the validity");
    check(X509_set_pubkey(made, key) == 1, "setting the public key");
    X509_NAME *subject = X509_get_subject_name(made);
    check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("RAVLO tests"),
                                     -1, -1, 0) == 1 &&
              X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0) == 1,
          "naming the subject");
    check(X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer) : subject) == 1, "naming the issuer");
    return certificate;
}

void sign(X509 *certificate, EVP_PKEY *signingKey)
{
    check(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "signing a certificate");
}

void writeCertificate(X509 *certificate, const QString &path)
{
    const File file(BIO_new_file(QFile::encodeName(path).constData(), "w"));
    check(file && PEM_write_bio_X509(file.get(), certificate) == 1, "writing " + path.toStdString());
}

void writeKey(EVP_PKEY *key, const QString &path)
{
    const File file(BIO_new_file(QFile::encodeName(path).constData(), "w"));
    check(file && PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing " + path.toStdString());
}

} // namespace

TestCertificateFiles makeTestCertificates(const QString &folder)
{
    const Key authorityKey = newKey();
    const Certificate authority = newCertificate(authorityKey.get(), "RAVLO test authority", nullptr);
    addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    sign(authority.get(), authorityKey.get());

    const Key serverKey = newKey();
    const Certificate server = newCertificate(serverKey.get(), "localhost", authority.get());
    addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), authority.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
    sign(server.get(), authorityKey.get());

    TestCertificateFiles files{folder + QStringLiteral("/authority.pem"), folder + QStringLiteral("/server.pem"),
                               folder + QStringLiteral("/server-key.pem")};
    writeCertificate(authority.get(), files.authority);
    writeCertificate(server.get(), files.certificate);
    writeKey(serverKey.get(), files.privateKey);
    return files;
}

} // namespace ravlo::testing
