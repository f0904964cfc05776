#include "DictationLog.h"

#include "JourneyMode.h"
#include "Log.h"
#include "Paths.h"
#include "tasks/Tasks.h"
#include "text/CodePoints.h"
#include "text/TextClusters.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo {
namespace {

// Held for the whole of each append (open, size check, rotation, write, close).
std::mutex &appendLock()
{
    static std::mutex lock;
    return lock;
}

struct LocationOverride {
    std::mutex lock;
    std::optional<QString> file;
};

LocationOverride &locationOverride()
{
    static LocationOverride instance;
    return instance;
}

// Opens `path` for appending, creating it (mode 0600) when missing; -1 on failure. A link, or
// anything but a regular file, is refused (and said once): the data folder is shared with the
// sandboxed engine, which must not point the application's writes at a file elsewhere. A file
// found readable by others is made private again.
int openForAppend(const QByteArray &path)
{
    int fd;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                    S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    struct stat status {};
    const bool regular = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (fd >= 0 && !regular) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    }
    if (fd < 0 && (errno == ELOOP || errno == EINVAL || errno == ENXIO)) {
        static std::mutex lock;
        static std::set<QByteArray> said;
        const std::lock_guard guard(lock);
        if (said.insert(path).second)
            qCWarning(Log::app).noquote() << QStringLiteral("%1 is a link or not a regular file: nothing is written to it")
                                                 .arg(QFile::decodeName(path));
        errno = EINVAL;
        return -1;
    }
    if (fd >= 0 && (status.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        (void)::fchmod(fd, S_IRUSR | S_IWUSR);
    return fd;
}

// Makes `folder` and any missing folder above it, each with mode 0700 (the log tells how the
// user dictated). False when it does not exist afterwards.
bool makeFolder(const QByteArray &folder)
{
    if (folder.isEmpty())
        return false;
    if (::mkdir(folder.constData(), S_IRWXU) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash <= 0 || !makeFolder(folder.left(slash)))
        return false;
    return ::mkdir(folder.constData(), S_IRWXU) == 0 || errno == EEXIST;
}

// Opens the log for appending; when its folder is missing (the dictation log is often the
// first file in logs/), makes the folder and tries again. -1 on failure.
int openLog(const QByteArray &path)
{
    const int fd = openForAppend(path);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || !makeFolder(path.left(slash)))
        return -1;
    return openForAppend(path);
}

// Size of the open file in bytes; 0 when it cannot be told.
qint64 sizeOf(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? qint64(status.st_size) : 0;
}

// Writes all of `data`, continuing after short writes; gives up on the first real error.
void writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        next += written;
        left -= written;
    }
}

// Moves the full log aside. rename() replaces an older copy in one step; when it fails the
// log stays where it is and the line is appended to it, so nothing already logged is lost.
void rotate(const QByteArray &path)
{
    ::rename(path.constData(), (path + ".1").constData());
}

bool isNewline(const QString &character)
{
    return character == QLatin1String("\n") || character == QLatin1String("\r") || character == QChar(0x2028) ||
           character == QChar(0x2029);
}

bool isStop(const QString &character)
{
    return character == QLatin1String(".") || character == QLatin1String("!") || character == QLatin1String("?");
}

} // namespace

void DictationLog::append(const QString &text, const QString &file, qint64 limit)
{
    const QByteArray data = text.toUtf8();
    const QByteArray path = QFile::encodeName(file);
    const qint64 threshold = std::max<qint64>(limit, 0);

    const std::lock_guard guard(appendLock());
    int fd = openLog(path);
    if (fd < 0)
        return; // the folder cannot be made or the file not opened: the line is dropped
    if (sizeOf(fd) > threshold) {
        ::close(fd);
        rotate(path);
        fd = openForAppend(path);
        if (fd < 0)
            return;
    }
    writeAll(fd, data);
    ::close(fd);
}

QString DictationLog::location(const QString &dataFolder)
{
    LocationOverride &current = locationOverride();
    {
        const std::lock_guard guard(current.lock);
        if (current.file)
            return *current.file;
    }
    return dataFolder + QStringLiteral("/logs/dictation.log");
}

QString DictationLog::location()
{
    return location(JourneyMode::dataFolder());
}

void DictationLog::setLocationForTesting(std::optional<QString> file)
{
    LocationOverride &current = locationOverride();
    const std::lock_guard guard(current.lock);
    current.file = std::move(file);
}

QString DictationLog::timestamp(Clock::WallTime at)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QString DictationLog::line(const QString &text, Clock::WallTime at)
{
    return timestamp(at) + QLatin1String("  ") + text + QLatin1Char('\n');
}

qsizetype DictationLog::characterCount(const QString &text)
{
    return TextClusters::count(text);
}

QString DictationLog::markLine(const QString &label, Clock::Duration elapsed, Clock::WallTime at)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return line(label + QLatin1String("  +") + QString::number(milliseconds) + QLatin1String("ms"), at);
}

QFuture<void> DictationLog::mark(const QString &label, Clock::Instant start, const Clock &clock, const QString &file)
{
    const QString text = markLine(label, clock.now() - start, clock.wallNow());
    return detached(Pool::work, [text, file] { append(text, file, kSizeLimit); });
}

QString DictationLog::insertionNote(const AppContext &context, const QString &formatted, const QString &path,
                                    const QString &source, Clock::WallTime at)
{
    const bool leadingSpace = !formatted.isEmpty() && TextClusters::first(formatted, 1) == QLatin1String(" ");
    const QStringList fields = {
        QLatin1String("insertion app=") + context.bundleIdentifier.value_or(QStringLiteral("?")),
        QLatin1String("before=") + describeText(context.textBeforeCursor),
        QLatin1String("after=") + describeText(context.textAfterCursor),
        QLatin1String("last=") + lastCharacterKind(context.textBeforeCursor),
        QLatin1String("read=") + source,
        QLatin1String("leading_space=") + QLatin1String(leadingSpace ? "yes" : "no"),
        QLatin1String("via=") + path,
    };
    return line(fields.join(QLatin1Char(' ')), at);
}

QString DictationLog::describeText(const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("unknown");
    if (text->isEmpty())
        return QStringLiteral("empty");
    return QString::number(characterCount(*text)) + QLatin1String(" chars");
}

QString DictationLog::lastCharacterKind(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return QStringLiteral("none");
    const QString character = TextClusters::last(*text, 1);
    const char32_t first = CodePoints::first(character);
    if (isNewline(character))
        return QStringLiteral("newline");
    if (QChar::isSpace(first)) // exactly Unicode's White_Space property
        return QStringLiteral("space");
    if (QChar::isLetter(first))
        return QStringLiteral("letter");
    if (QChar::isNumber(first))
        return QStringLiteral("digit");
    if (isStop(character))
        return QStringLiteral("stop");
    if (character == QChar(0xFFFC))
        return QStringLiteral("object");
    return QStringLiteral("mark");
}

QString DictationLog::liveTypingFinishedLine(bool complete, const std::optional<QString> &stopReason,
                                             qsizetype typedCharacters, qsizetype finalCharacters, qint64 lateAnswers,
                                             Clock::WallTime at)
{
    QString text = QStringLiteral("live typing finished: ");
    if (complete) {
        text += QLatin1String("complete");
    } else {
        text += QLatin1String("not typed, ") + stopReason.value_or(QStringLiteral("stopped")) +
                QLatin1String(" after ") + QString::number(typedCharacters) + QLatin1String(" of ") +
                QString::number(finalCharacters) + QLatin1String(" characters");
    }
    if (lateAnswers > 0) {
        text += QLatin1String(", the field answered late ") + QString::number(lateAnswers) + QLatin1String(" time");
        if (lateAnswers != 1)
            text += QLatin1Char('s');
    }
    return line(text, at);
}

QString DictationLog::liveTypingStartedLine(const std::optional<QString> &route, Clock::WallTime at)
{
    return line(QLatin1String("live typing: ") + route.value_or(QStringLiteral("no field to type into")), at);
}

QString DictationLog::liveTypingStoppedLine(const std::optional<QString> &stopReason, qsizetype typedCharacters,
                                            Clock::WallTime at)
{
    return line(QLatin1String("live typing stopped: ") + stopReason.value_or(QStringLiteral("unknown")) +
                    QLatin1String(" after ") + QString::number(typedCharacters) + QLatin1String(" characters"),
                at);
}

QString DictationLog::staleGrantLine(Clock::WallTime at)
{
    return line(QStringLiteral("accessibility: allowed in Settings but refused (-25211); asked the user to switch "
                               "RAVLO off and on"),
                at);
}

} // namespace ravlo
