#include "services/crash/CrashWatch.h"

#include "base/Telemetry.h"
#include "base/tests/LogCapture.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The address sanitizer handles SIGSEGV, SIGBUS and SIGFPE itself and reports a crash in its
// own way (and the undefined-behaviour checks built with it end a write through a null pointer
// before it faults), so crashing a child proves nothing about the handlers there.
#if defined(RAVLO_ADDRESS_SANITIZER) || defined(RAVLO_THREAD_SANITIZER)
#define RAVLO_CRASHES_BELONG_TO_A_SANITIZER 1
#else
#define RAVLO_CRASHES_BELONG_TO_A_SANITIZER 0
#endif

namespace ravlo::crash {
namespace {

constexpr bool kSanitized = RAVLO_CRASHES_BELONG_TO_A_SANITIZER;
constexpr char kSanitizedReason[] =
    "built with a sanitizer, which owns the crash signals: the forked crashes run in the plain build";

using Calls = std::vector<std::string>;

// Telemetry that writes down each call in order: "report EVENT KIND", "capture EVENT" (with
// " +properties" when any were given) and "flush".
class CallLog final : public Telemetry {
public:
    void report(const QString &event, const QString &kind, const TelemetryProperties &properties) override
    {
        calls.push_back("report " + event.toStdString() + " " + kind.toStdString() + suffix(properties));
    }

    void capture(const QString &event, const TelemetryProperties &properties) override
    {
        calls.push_back("capture " + event.toStdString() + suffix(properties));
    }

    void flush(std::function<void()> done) override
    {
        calls.push_back("flush");
        done();
    }

    Calls calls;

private:
    static std::string suffix(const TelemetryProperties &properties)
    {
        return properties.empty() ? "" : " +properties";
    }
};

// Each case gets a data folder of its own: XDG_DATA_HOME points into a temporary folder, and is
// put back afterwards.
class CrashWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        savedDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
    }

    void TearDown() override
    {
        if (hadDataHome_)
            qputenv("XDG_DATA_HOME", savedDataHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QString dataFolder() const { return home_.path() + QStringLiteral("/Corvanel"); }
    QString breadcrumb() const { return dataFolder() + QStringLiteral("/last-crash"); }

    void leaveBreadcrumb(const QByteArray &bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        QFile file(breadcrumb());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray breadcrumbBytes() const
    {
        QFile file(breadcrumb());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The breadcrumb's permission bits in octal ("600"); "none" when there is no breadcrumb.
    std::string breadcrumbMode() const
    {
        struct stat info {};
        if (::stat(QFile::encodeName(breadcrumb()).constData(), &info) != 0)
            return "none";
        return QString::number(info.st_mode & 07777, 8).toStdString();
    }

    // The errors the start logged in the application's category.
    static std::vector<std::string> errors(const testing::LogCapture &log) { return log.texts(QtCriticalMsg, "app"); }

    QTemporaryDir home_;

private:
    bool hadDataHome_ = false;
    QByteArray savedDataHome_;
};

TEST_F(CrashWatchTest, TheBreadcrumbIsInTheDataFolderWhichItsPathMakes)
{
    ASSERT_FALSE(QFileInfo::exists(dataFolder()));
    EXPECT_EQ(CrashWatch::breadcrumb(), breadcrumb());
    EXPECT_TRUE(QFileInfo(dataFolder()).isDir());
}

// What the next start does with what it finds in the breadcrumb's place.
TEST_F(CrashWatchTest, TheNextStartReportsTheWordOnceAndDeletesTheBreadcrumb)
{
    struct Case {
        const char *name;
        QByteArray content;
        Calls calls;                     // what reached the telemetry
        std::vector<std::string> errors; // what was logged
    };
    const Calls noCalls;
    const std::vector<std::string> noErrors;
    const std::vector<Case> cases{
        {"a word as a handler writes it",
         "sigbus",
         {"report unexpected_error sigbus", "flush"},
         {"the previous run ended in sigbus"}},
        {"a word and a line feed",
         "sigsegv\n",
         {"report unexpected_error sigsegv", "flush"},
         {"the previous run ended in sigsegv"}},
        {"a word amid white space",
         " \t exception\r\n\n",
         {"report unexpected_error exception", "flush"},
         {"the previous run ended in exception"}},
        {"the word of another signal",
         "signal",
         {"report unexpected_error signal", "flush"},
         {"the previous run ended in signal"}},
        {"an unknown word",
         "sigkill",
         {"report unexpected_error server_error", "flush"},
         {"the previous run ended in sigkill"}},
        {"white space only", " \n\t\r\n ", noCalls, noErrors},
        {"an empty file", "", noCalls, noErrors},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        leaveBreadcrumb(one.content);
        CallLog telemetry;
        {
            const testing::LogCapture log;
            CrashWatch::start(telemetry);
            EXPECT_EQ(errors(log), one.errors);
        }
        EXPECT_EQ(telemetry.calls, one.calls);
        EXPECT_FALSE(QFileInfo::exists(breadcrumb()));

        CallLog again;
        CrashWatch::start(again);
        EXPECT_EQ(again.calls, noCalls) << "a breadcrumb is reported once";
    }
}

TEST_F(CrashWatchTest, ABreadcrumbThatIsNotUtf8IsLeftInPlaceAndNothingIsReported)
{
    const QByteArray content("sig\xff\xfe"
                             "segv");
    leaveBreadcrumb(content);
    CallLog telemetry;
    const testing::LogCapture log;
    CrashWatch::start(telemetry);
    EXPECT_EQ(telemetry.calls, Calls{});
    EXPECT_EQ(errors(log), std::vector<std::string>{});
    EXPECT_EQ(breadcrumbBytes(), content);
}

// Without a breadcrumb the start only installs the handlers: one for each crash signal, on the
// alternate stack, and that stack itself on this thread.
TEST_F(CrashWatchTest, WithoutABreadcrumbTheStartInstallsTheHandlersOnly)
{
    CallLog telemetry;
    const testing::LogCapture log;
    CrashWatch::start(telemetry);
    EXPECT_EQ(telemetry.calls, Calls{});
    EXPECT_EQ(errors(log), std::vector<std::string>{});
    EXPECT_FALSE(QFileInfo::exists(breadcrumb()));

    for (const int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) {
        SCOPED_TRACE(::strsignal(signal));
        struct sigaction action {};
        ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
        EXPECT_NE(action.sa_handler, SIG_DFL);
        EXPECT_NE(action.sa_handler, SIG_IGN);
        EXPECT_TRUE(action.sa_flags & SA_ONSTACK);
    }
    stack_t alternate{};
    ASSERT_EQ(::sigaltstack(nullptr, &alternate), 0);
    EXPECT_FALSE(alternate.ss_flags & SS_DISABLE);
    EXPECT_GE(alternate.ss_size, std::size_t(64 * 1024));
}

// The words go by the signals' names; their numbers are this system's (SIGBUS is 7, 10 is
// SIGUSR1 on Linux).
TEST(CrashWatchWords, EachCrashSignalHasItsWordAndAnyOtherSignalTheGeneralOne)
{
    const std::vector<std::pair<int, std::string>> cases{
        {SIGSEGV, "sigsegv"}, {SIGABRT, "sigabrt"}, {SIGBUS, "sigbus"},  {SIGILL, "sigill"},
        {SIGFPE, "sigfpe"},   {SIGTRAP, "sigtrap"}, {SIGUSR1, "signal"}, {SIGKILL, "signal"},
        {SIGTERM, "signal"},  {0, "signal"},        {-1, "signal"}};
    for (const auto &[signal, word] : cases)
        EXPECT_EQ(CrashWatch::wordFor(signal), word) << "signal " << signal;
}

// Crashes in a child process, after the start there.

constexpr int kSurvived = 99;

// The other end of the recursion, which it never reaches; read at run time, so the compiler
// sees neither an endless recursion nor a loop it could make of it.
volatile int neverReached = -1;

// Each frame keeps a buffer of its own alive across the call below it.
[[gnu::noinline]] int descend(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth == neverReached)
        return frame[0];
    return descend(depth + 1) + frame[0];
}

void writeThroughNull()
{
    int *volatile target = nullptr;
    *target = 1;
}

// Reads a page of a shared mapping whose file has been cut to nothing.
void readPastTheEndOfAMappedFile()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const int fd = ::memfd_create("ravlo-crash-test", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, page) != 0)
        return;
    void *mapped = ::mmap(nullptr, std::size_t(page), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED || ::ftruncate(fd, 0) != 0)
        return;
    [[maybe_unused]] const char byte = *static_cast<volatile const char *>(mapped);
}

// Under a stack limit of 8 MiB at most, so that an unlimited stack still overflows soon.
void overflowTheStack()
{
    constexpr rlim_t kMost = 8u << 20;
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > kMost)) {
        stack.rlim_cur = kMost;
        ::setrlimit(RLIMIT_STACK, &stack);
    }
    neverReached = descend(0);
}

// An exception that leaves a thread's function: nothing on that thread can catch it.
void throwOnAThread()
{
    std::thread([] { throw std::runtime_error("thrown on purpose: nobody catches this"); }).join();
}

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return std::string("killed by ") + ::strsignal(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    return "ended with status " + std::to_string(status);
}

// Forks a child that starts the crash watch and runs `crash`; its status as waitpid gives it.
// The child makes no core file.
int statusOfAChildThatRuns(void (*crash)())
{
    std::fflush(nullptr); // nothing buffered here is written twice
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return 0;
    }
    if (child == 0) {
        ::prctl(PR_SET_DUMPABLE, 0);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        CallLog telemetry;
        CrashWatch::start(telemetry);
        crash();
        ::_exit(kSurvived);
    }
    testApplication();
    int status = 0;
    const bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::minutes(2));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the child did not end within two minutes";
    }
    return status;
}

class CrashWatchCrashTest : public CrashWatchTest {};

TEST_F(CrashWatchCrashTest, ACrashLeavesItsWordAndTheProcessStillEndsByItsSignal)
{
    if (kSanitized)
        GTEST_SKIP() << kSanitizedReason;
    struct Case {
        const char *name;
        void (*crash)();
        int signal;       // that ends the child
        std::string word; // in the breadcrumb
    };
    const std::vector<Case> cases{
        {"a write through a null pointer", writeThroughNull, SIGSEGV, "sigsegv"},
        {"a read past the end of a mapped file", readPastTheEndOfAMappedFile, SIGBUS, "sigbus"},
        {"an abort", [] { std::abort(); }, SIGABRT, "sigabrt"},
        {"a stack overflow", overflowTheStack, SIGSEGV, "sigsegv"},
        {"an uncaught exception", throwOnAThread, SIGABRT, "exception"},
        {"a terminate without an exception", [] { std::terminate(); }, SIGABRT, "sigabrt"},
        {"an illegal instruction", [] { ::raise(SIGILL); }, SIGILL, "sigill"},
        {"an arithmetic fault", [] { ::raise(SIGFPE); }, SIGFPE, "sigfpe"},
        {"a trap", [] { ::raise(SIGTRAP); }, SIGTRAP, "sigtrap"},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        const int status = statusOfAChildThatRuns(one.crash);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == one.signal)
            << describe(status) << ", not by " << ::strsignal(one.signal);
        EXPECT_EQ(breadcrumbBytes().toStdString(), one.word);
        EXPECT_EQ(breadcrumbMode(), "600");

        CallLog telemetry;
        {
            const testing::LogCapture log;
            CrashWatch::start(telemetry);
            EXPECT_EQ(errors(log), std::vector<std::string>{"the previous run ended in " + one.word});
        }
        EXPECT_EQ(telemetry.calls, (Calls{"report unexpected_error " + one.word, "flush"}));
        EXPECT_FALSE(QFileInfo::exists(breadcrumb()));
    }
}

// With no data folder to write into, the handler writes nothing and still ends the process by
// its signal.
TEST_F(CrashWatchCrashTest, AHandlerThatCannotWriteStillEndsTheProcessByItsSignal)
{
    if (kSanitized)
        GTEST_SKIP() << kSanitizedReason;
    const QString inTheWay = home_.path() + QStringLiteral("/file");
    QFile file(inTheWay);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(inTheWay));

    const int status = statusOfAChildThatRuns(writeThroughNull);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << describe(status);
    EXPECT_EQ(QDir(home_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file")});
}

} // namespace
} // namespace ravlo::crash
