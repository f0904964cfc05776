/*
 * Turns a folder tree into one text that pins down its contents, and finds where two such texts
 * part. describe() starts a Walker: walk() lists a folder and passes its entries to
 * describeEntry(), which calls walk() again for a subfolder. Both fill one map of lines, which
 * text() joins once the whole walk has succeeded; the first failure ends it. difference() compares
 * texts alone and never touches the disk.
 */
#include "BundleManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ravlo {
namespace {

// The line feed is part of the constant, so the prefix test in difference() covers the whole first
// line: a text starting with "RAVLO MANIFEST 10" does not pass.
constexpr char kHeader[] = "RAVLO MANIFEST 1\n";

// Ends the digest in `context`, which then takes no more updates. The 32 bytes of a SHA-256 become
// 64 hex digits.
QByteArray hexDigest(EVP_MD_CTX *context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), length).toHex();
}

std::optional<QByteArray> bytesDigest(const QByteArray &bytes)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.constData(), bytes.size()) != 1)
        return std::nullopt;
    return hexDigest(context.get());
}

class Walker {
public:
    explicit Walker(const QString &bundle) : root_(QDir::cleanPath(bundle)) {}

    // `relative` is empty for the bundle folder itself. `problem` must not be null, because
    // failures write through it unchecked; describe() passes its own string for that reason.
    bool walk(const QString &relative, QString *problem)
    {
        const QDir folder(relative.isEmpty() ? root_ : root_ + QLatin1Char('/') + relative);
        if (!folder.isReadable()) {
            *problem = QStringLiteral("%1 could not be listed").arg(shown(relative));
            return false;
        }
        const QStringList names =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            // A manifest cannot hold its own digest, and the signature is made from the finished
            // manifest. Only the top level is exempt: engine/MANIFEST gets a line like any other
            // file.
            if (relative.isEmpty() && (name == QLatin1String(BundleManifest::kManifestName) ||
                                       name == QLatin1String(BundleManifest::kSignatureName)))
                continue;
            if (!describeEntry(path, problem))
                return false;
        }
        return true;
    }

    QByteArray text()
    {
        QByteArray text(kHeader);
        // The map decides the order, not the listing: "a-b" precedes "a/b" because '-' is 0x2d and
        // '/' is 0x2f.
        for (const auto &[path, line] : lines_)
            text += line;
        return text;
    }

private:
    bool describeEntry(const QString &path, QString *problem)
    {
        const QByteArray name = path.toUtf8();
        // linesByPath() splits at line feeds, so such a name would read back as two lines.
        if (name.contains('\n') || name.contains('\r')) {
            *problem = QStringLiteral("%1 has a line break in its name").arg(path);
            return false;
        }
        const QString full = root_ + QLatin1Char('/') + path;
        struct stat attributes;
        // lstat() looks at the entry itself, so a link is recorded as a link and not entered. A
        // link to a parent folder therefore cannot send walk() round in circles.
        if (::lstat(QFile::encodeName(full).constData(), &attributes) != 0) {
            *problem = QStringLiteral("%1 could not be read").arg(path);
            return false;
        }
        if (S_ISDIR(attributes.st_mode)) {
            // The folder has a line of its own, so an empty one counts too. The "-" fills the
            // digest column and keeps the path after the second space.
            lines_[name] = "d - " + name + '\n';
            return walk(path, problem);
        }
        std::optional<QByteArray> digest;
        QByteArray kind;
        if (S_ISLNK(attributes.st_mode)) {
            kind = "l";
            if (const QByteArray target = readLink(full); !target.isNull())
                digest = bytesDigest(target);
        } else if (S_ISREG(attributes.st_mode)) {
            kind = "f";
            digest = BundleManifest::fileDigest(full);
        } else {
            *problem = QStringLiteral("%1 is neither a file, a folder nor a link").arg(path);
            return false;
        }
        if (!digest) {
            *problem = QStringLiteral("%1 could not be read").arg(path);
            return false;
        }
        lines_[name] = kind + ' ' + *digest + ' ' + name + '\n';
        return true;
    }

    // The link's target text exactly as stored (QFileInfo would make it absolute).
    static QByteArray readLink(const QString &path)
    {
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
        // readlink() cuts a long target without saying so, so a full buffer counts as a failure:
        // 4095 bytes are accepted, 4096 are not.
        if (length < 0 || length >= target.size())
            return QByteArray();
        target.truncate(length);
        return target;
    }

    QString shown(const QString &relative) const { return relative.isEmpty() ? root_ : relative; }

    QString root_;
    std::map<QByteArray, QByteArray> lines_; // path bytes -> line, sorted by bytes
};

// Path -> whole line, from the lines of a manifest text (the header is skipped).
std::map<QByteArray, QByteArray> linesByPath(const QByteArray &manifest)
{
    std::map<QByteArray, QByteArray> lines;
    for (const QByteArray &line : manifest.split('\n')) {
        // Only the first two spaces separate fields, so "f <digest> my file.bin" gives the path
        // "my file.bin".
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            continue;
        lines[line.mid(second + 1)] = line;
    }
    return lines;
}

} // namespace

std::optional<QByteArray> BundleManifest::describe(const QString &bundle, QString *problem)
{
    QString why;
    if (!QFileInfo(bundle).isDir()) {
        if (problem)
            *problem = QStringLiteral("%1 is no folder").arg(bundle);
        return std::nullopt;
    }
    Walker walker(bundle);
    if (!walker.walk(QString(), &why)) {
        if (problem)
            *problem = why;
        return std::nullopt;
    }
    return walker.text();
}

QString BundleManifest::difference(const QByteArray &signedManifest, const QByteArray &onDisk)
{
    if (signedManifest == onDisk)
        return QString();
    if (!signedManifest.startsWith(kHeader))
        return QStringLiteral("the manifest is not in the expected format");
    const std::map<QByteArray, QByteArray> expected = linesByPath(signedManifest);
    const std::map<QByteArray, QByteArray> found = linesByPath(onDisk);
    auto want = expected.begin();
    auto have = found.begin();
    // Both maps are sorted alike and are walked in step. With a, c expected and a, b, c found, c
    // meets b after a has matched, and b is reported as added.
    while (want != expected.end() || have != found.end()) {
        if (have == found.end() || (want != expected.end() && want->first < have->first))
            return QStringLiteral("%1 was removed").arg(QString::fromUtf8(want->first));
        if (want == expected.end() || have->first < want->first)
            return QStringLiteral("%1 was added").arg(QString::fromUtf8(have->first));
        if (want->second != have->second)
            return QStringLiteral("%1 was changed").arg(QString::fromUtf8(want->first));
        ++want;
        ++have;
    }
    // Reached when the texts differ although all paths and lines pair up, for example when the
    // signed lines stand in another order.
    return QStringLiteral("the manifest is not in the expected format");
}

std::optional<QByteArray> BundleManifest::fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (true) {
        // Reads up to 65536 bytes at a time, so a large file is not held in memory. A negative
        // count is a read error and gives no digest, even after earlier pieces were hashed.
        const qint64 count = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(count)) != 1)
            return std::nullopt;
    }
    return hexDigest(context.get());
}

} // namespace ravlo
