#include "Preferences.h"

#include "Log.h"
#include "Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo {
namespace {

void warnNotWritten(const QString &path, const QString &reason)
{
    qCWarning(Log::app).noquote() << QStringLiteral("cannot write the preferences file %1: %2").arg(path, reason);
}

// What reading the preferences file found: its bytes, or why it cannot be read as one.
struct FileRead {
    bool missing = false;
    QString problem; // empty when `bytes` holds the whole file
    QByteArray bytes;
};

FileRead unreadable(const QString &reason)
{
    return FileRead{false, reason, {}};
}

FileRead tooLarge()
{
    return unreadable(QStringLiteral("it is larger than %1 bytes").arg(Preferences::kMaxFileBytes));
}

// Closes a descriptor at the end of its scope.
struct Descriptor {
    ~Descriptor() { ::close(fd); }
    const int fd;
};

// Reads the file at `path` whole when it is a regular file of at most kMaxFileBytes. O_NOFOLLOW
// refuses a link at `path` itself (not in the folders above it); O_NONBLOCK lets the open of a
// FIFO return at once, so that fstat can refuse it, and does not change how a regular file reads.
FileRead readRegularFile(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileRead{true, {}, {}};
        return unreadable(errno == ELOOP ? QStringLiteral("it is a symbolic link") : qt_error_string(errno));
    }
    const Descriptor closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return unreadable(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        return unreadable(QStringLiteral("it is not a regular file"));
    if (info.st_size > Preferences::kMaxFileBytes)
        return tooLarge();
    // Read to its end, also when it grew since fstat, but never past the limit.
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(qt_error_string(errno));
        if (n == 0)
            return FileRead{false, {}, std::move(bytes)};
        bytes.append(chunk, n);
        if (bytes.size() > Preferences::kMaxFileBytes)
            return tooLarge();
    }
}

// Whether anything, a dangling link included, is at `path`.
bool entryExists(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

Preferences::Preferences(QString filePath) : filePath_(std::move(filePath))
{
    readFile();
}

QJsonValue Preferences::value(const QString &key) const
{
    const QMutexLocker lock(&mutex_);
    return values_.value(key);
}

bool Preferences::contains(const QString &key) const
{
    const QMutexLocker lock(&mutex_);
    return values_.contains(key);
}

bool Preferences::boolValue(const QString &key, bool fallback) const
{
    const QJsonValue stored = value(key);
    return stored.isBool() ? stored.toBool() : fallback;
}

bool Preferences::setValue(const QString &key, const QJsonValue &value)
{
    const QMutexLocker lock(&mutex_);
    if (value.isUndefined())
        values_.remove(key);
    else
        values_.insert(key, value);
    return writeFile();
}

bool Preferences::remove(const QString &key)
{
    const QMutexLocker lock(&mutex_);
    if (!values_.contains(key))
        return true;
    values_.remove(key);
    return writeFile();
}

void Preferences::readFile()
{
    const FileRead read = readRegularFile(filePath_);
    if (read.missing)
        return;
    if (!read.problem.isEmpty()) {
        qCWarning(Log::app).noquote() << QStringLiteral("cannot read the preferences file %1: %2; starting with empty "
                                                        "preferences")
                                             .arg(filePath_, read.problem);
        damaged_ = true;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
    if (!document.isObject()) {
        const QString reason =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        qCWarning(Log::app).noquote() << QStringLiteral(
                                             "the preferences file %1 is damaged (%2); starting with empty preferences")
                                             .arg(filePath_, reason);
        damaged_ = true;
        return;
    }
    values_ = document.object();
}

bool Preferences::writeFile()
{
    if (!Paths::ensurePrivateFolder(QFileInfo(filePath_).absolutePath())) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("cannot create the folder of the preferences file %1; preferences not saved")
                   .arg(filePath_);
        return false;
    }
    if (damaged_ && !moveDamagedFileAside())
        return false;
    if (const std::optional<QString> problem =
            Paths::replaceFile(filePath_, QJsonDocument(values_).toJson(QJsonDocument::Compact))) {
        warnNotWritten(filePath_, *problem);
        return false;
    }
    return true;
}

// By name, without following a link: a link in place of the file is moved aside itself.
bool Preferences::moveDamagedFileAside()
{
    const QByteArray path = QFile::encodeName(filePath_);
    if (!entryExists(path)) {
        damaged_ = false;
        return true;
    }
    const QString keptPath = filePath_ + QStringLiteral(".damaged");
    const QByteArray kept = QFile::encodeName(keptPath);
    if (entryExists(kept) && ::unlink(kept.constData()) != 0) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("cannot replace %1; the damaged preferences file stays in place and preferences are "
                              "not saved")
                   .arg(keptPath);
        return false;
    }
    if (::rename(path.constData(), kept.constData()) != 0) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("cannot move the damaged preferences file aside to %1; preferences are not saved")
                   .arg(keptPath);
        return false;
    }
    qCWarning(Log::app).noquote() << QStringLiteral("kept the damaged preferences file as %1").arg(keptPath);
    damaged_ = false;
    return true;
}

} // namespace ravlo
