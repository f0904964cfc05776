#pragma once

// Shared pieces of the supervisor's tests: the Qt application, waiting on real processes
// (waitUntil, and whether a process has ended), a signing key, and a bundle with the fake
// engine in it, sealed by the real seal tool.

#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <memory>
#include <signal.h>
#include <sys/types.h>

namespace ravlo::testing {

// Whether process `pid` has ended (gone, or a zombie nobody has reaped yet).
inline bool hasEnded(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = status.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

// A fresh Ed25519 key: its private half as a PEM file, its public half as 32 raw bytes.
struct SigningKey {
    QString privateKeyFile;
    QByteArray publicKey;

    static SigningKey make(const QString &file)
    {
        SigningKey key{file, {}};
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pair(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                                       EVP_PKEY_free);
        unsigned char raw[32];
        size_t length = sizeof raw;
        if (!pair || EVP_PKEY_get_raw_public_key(pair.get(), raw, &length) != 1)
            return key;
        key.publicKey = QByteArray(reinterpret_cast<const char *>(raw), static_cast<qsizetype>(length));
        const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(qPrintable(file), "w"), BIO_free);
        if (out)
            PEM_write_bio_PrivateKey(out.get(), pair.get(), nullptr, nullptr, 0, nullptr, nullptr);
        return key;
    }
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A bundle as the build lays it out, with the fake engine as "RAVLO Helper":
//     RAVLO Helper, engine/rv/daemon.txt, engine/rv/model/weights.bin, models/, resources/info.json
inline bool makeBundle(const QString &bundle)
{
    QDir().mkpath(bundle + QStringLiteral("/models"));
    const QString program = bundle + QStringLiteral("/RAVLO Helper");
    return QFile::copy(QStringLiteral(RAVLO_FAKE_ENGINE), program) &&
           QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther) &&
           writeFile(bundle + QStringLiteral("/engine/rv/daemon.txt"), "the engine's code\n") &&
           writeFile(bundle + QStringLiteral("/engine/rv/model/weights.bin"), QByteArray("\x00\x01\x02\x03", 4)) &&
           writeFile(bundle + QStringLiteral("/resources/info.json"), "{}\n");
}

// Seals `bundle` with the build's seal tool; its standard error when that fails.
inline QString sealBundle(const QString &bundle, const QString &privateKeyFile)
{
    QProcess tool;
    tool.start(QStringLiteral(RAVLO_SEAL_TOOL), {QStringLiteral("--key"), privateKeyFile, bundle});
    if (!tool.waitForFinished(30000))
        return QStringLiteral("the seal tool did not finish");
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString::fromUtf8(tool.readAllStandardError());
    return QString();
}

} // namespace ravlo::testing
