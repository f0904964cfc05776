#include "CrashWatch.h"

#include "base/Log.h"
#include "base/Paths.h"
#include "base/Telemetry.h"
#include "services/analytics/Allowed.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo::crash {

namespace {

// The signals whose default action ends the process with a fault.
constexpr std::array kCrashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

constexpr char kExceptionWord[] = "exception";

// A handler writes at most nine bytes; reading more than this of a file in the breadcrumb's
// place would only feed a longer unknown word to the log.
constexpr qint64 kMostBytesRead = 4096;

// The breadcrumb's path as NUL-terminated bytes: written by start() on the GUI thread, read by
// the handlers, which must not build a path or allocate. Empty: the handlers write nothing.
char breadcrumbBytes[PATH_MAX] = {};

// The terminate handler that was in place before ours (libstdc++'s, which prints the exception's
// type and text on standard error); ours calls it, so that message is kept.
std::terminate_handler earlierTerminate = nullptr;

// Async-signal-safe: open, write, close on the prepared path.
void writeBreadcrumb(const char *word, std::size_t length)
{
    const int fd = ::open(breadcrumbBytes, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    // A short write leaves part of the word, which the next start reports as an unknown word.
    [[maybe_unused]] const ssize_t written = ::write(fd, word, length);
    ::close(fd);
}

void onCrashSignal(int signal)
{
    const char *word = CrashWatch::wordFor(signal);
    writeBreadcrumb(word, std::strlen(word));
    ::signal(signal, SIG_DFL);
    ::raise(signal); // delivered, by the default action, once this handler returns
}

[[noreturn]] void onTerminate()
{
    if (std::current_exception()) {
        writeBreadcrumb(kExceptionWord, sizeof kExceptionWord - 1);
        ::signal(SIGABRT, SIG_DFL);
    }
    if (earlierTerminate)
        earlierTerminate();
    std::abort();
}

void preparePath(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() >= qsizetype(sizeof breadcrumbBytes)) {
        qCWarning(Log::app).noquote() << QStringLiteral("The crash breadcrumb's path is too long, so a crash "
                                                        "goes unrecorded: %1")
                                             .arg(path);
        breadcrumbBytes[0] = '\0';
        return;
    }
    std::memcpy(breadcrumbBytes, bytes.constData(), std::size_t(bytes.size()));
    breadcrumbBytes[bytes.size()] = '\0';
}

// Reads the breadcrumb a crash of the previous run left, deletes it and reports its word.
void reportPreviousCrash(Telemetry &telemetry, const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("The crash breadcrumb %1 cannot be read: %2").arg(path, file.errorString());
        return;
    }
    const QByteArray bytes = file.read(kMostBytesRead);
    file.close();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        qCWarning(Log::app).noquote()
            << QStringLiteral("The crash breadcrumb %1 is not UTF-8 text; it is left in place").arg(path);
        return;
    }
    // Deleted before the report, so that a breadcrumb is reported at most once.
    if (!file.remove())
        qCWarning(Log::app).noquote()
            << QStringLiteral("The crash breadcrumb %1 cannot be deleted: %2").arg(path, file.errorString());
    const QString word = text.trimmed();
    if (word.isEmpty())
        return;
    qCCritical(Log::app).noquote() << QStringLiteral("the previous run ended in %1").arg(word);
    telemetry.report(QStringLiteral("unexpected_error"),
                     analytics::Allowed::values().contains(word) ? word : QStringLiteral("server_error"), {});
    // Sent at once rather than with the next batch; nothing waits for the attempt's end.
    telemetry.flush([] {});
}

// The stack the signal handlers run on (on the thread that called start()), made once and kept
// for the life of the process: on the crashed thread's own stack a stack overflow would fault
// again before the handler could write.
void installAlternateStack()
{
    static char *stack = nullptr;
    static std::size_t size = 0;
    if (!stack) {
        size = std::max<std::size_t>(64 * 1024, 4 * std::size_t(SIGSTKSZ));
        stack = new char[size];
    }
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    if (::sigaltstack(&alternate, nullptr) != 0)
        qCWarning(Log::app).noquote() << QStringLiteral(
                                             "No alternate signal stack (%1): a stack overflow goes unrecorded")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

void installHandlers()
{
    if (const std::terminate_handler earlier = std::set_terminate(onTerminate); earlier != onTerminate)
        earlierTerminate = earlier;
    installAlternateStack();
    struct sigaction action {};
    action.sa_handler = onCrashSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const int signal : kCrashSignals)
        if (::sigaction(signal, &action, nullptr) != 0)
            qCWarning(Log::app).noquote()
                << QStringLiteral("The crash watch cannot handle signal %1 (%2)")
                       .arg(QString::fromLocal8Bit(::strsignal(signal)), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void CrashWatch::start(Telemetry &telemetry)
{
    const QString path = breadcrumb();
    preparePath(path);
    reportPreviousCrash(telemetry, path);
    installHandlers();
}

QString CrashWatch::breadcrumb()
{
    const QString folder = Paths::dataFolder();
    if (!Paths::ensurePrivateFolder(folder))
        qCWarning(Log::app).noquote()
            << QStringLiteral("The data folder %1 cannot be made, so a crash goes unrecorded").arg(folder);
    return folder + QStringLiteral("/last-crash");
}

// By symbolic constant: the numbers differ between systems.
const char *CrashWatch::wordFor(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "sigsegv";
    case SIGABRT:
        return "sigabrt";
    case SIGBUS:
        return "sigbus";
    case SIGILL:
        return "sigill";
    case SIGFPE:
        return "sigfpe";
    case SIGTRAP:
        return "sigtrap";
    default:
        return "signal";
    }
}

} // namespace ravlo::crash
