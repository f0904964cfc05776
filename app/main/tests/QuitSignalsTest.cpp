#include "main/QuitSignals.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using ravlo::quitOnSignals;

// SIGTERM ends the event loop (exec() returns) instead of the process.
TEST(QuitSignals, SigtermEndsTheEventLoop)
{
    QCoreApplication &application = ravlo::testApplication();
    ASSERT_EQ(quitOnSignals(application), std::nullopt);
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    EXPECT_EQ(application.exec(), 0);
}

// In a child process: no descriptor may be opened, then the signals are asked for. Exits with 7
// when the reason was given and SIGTERM was left as it was.
[[noreturn]] void askWithoutDescriptors()
{
    QCoreApplication &application = ravlo::testApplication();
    std::signal(SIGTERM, SIG_DFL); // as a fresh process has it
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_NOFILE, &none);
    const std::optional<QString> problem = quitOnSignals(application);
    struct sigaction installed = {};
    sigaction(SIGTERM, nullptr, &installed);
    const bool untouched = installed.sa_handler == SIG_DFL;
    const bool said = problem && problem->startsWith("it cannot watch for Ctrl+C and SIGTERM (");
    std::_Exit(said && untouched ? 7 : 1);
}

// With no descriptor left the socket pair cannot be made: the reason is given and no handler is
// installed (SIGTERM would still end the process, so the application refuses to start).
TEST(QuitSignals, WithoutDescriptorsItSaysWhyAndInstallsNothing)
{
    EXPECT_EXIT(askWithoutDescriptors(), ::testing::ExitedWithCode(7), "");
}

} // namespace
