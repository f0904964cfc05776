/*
 * Runs the tray program as a child process for as long as the object lives: the constructor starts
 * it and the destructor ends it. A failed start shows only through isRunning(), and output() gives
 * both output streams as one text.
 */
#include "TrayerProgram.h"

#include "testing/WaitUntil.h"

#include <QProcess>

#include <chrono>
#include <csignal>

#include <sys/prctl.h>

namespace ravlo::testing {

using namespace std::chrono_literals;

TrayerProgram::TrayerProgram(const QString &executable) : process_(std::make_unique<QProcess>())
{
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // A tray left behind would be a tray for the display's later tests.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start(executable, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                 QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                 QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetPartialStrut"),
                                 QStringLiteral("false")});
    // Blocks for at most 30000 ms. The result is dropped, so a caller has to ask isRunning().
    process_->waitForStarted(int(std::chrono::milliseconds(30s).count()));
}

TrayerProgram::~TrayerProgram()
{
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    if (!waitUntil([this] { return process_->state() == QProcess::NotRunning; }, 10s)) {
        process_->kill();
        process_->waitForFinished(10000);
    }
}

bool TrayerProgram::isRunning() const
{
    // A process that is still starting does not count as running.
    return process_->state() == QProcess::Running;
}

QString TrayerProgram::output() const
{
    // Reading takes the bytes out of the process's buffer: a second call returns only what came
    // since the first.
    return QString::fromLocal8Bit(process_->readAll());
}

} // namespace ravlo::testing
