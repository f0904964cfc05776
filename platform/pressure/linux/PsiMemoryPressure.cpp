/*
 * Follows the kernel's stall figures in one of two ways, chosen at each start() and kept until
 * stop(). With a trigger, the notifier wakes triggered(), where episodes_ filters out repeats;
 * otherwise the timer runs poll(), which compares each reading with the one before. Both end in
 * pressure(). way_ stays none until a way is fully set up, so a start() that fails leaves nothing
 * open and can be tried again.
 */
#include "PsiMemoryPressure.h"

#include "PsiText.h"

#include "clock/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace ravlo {

namespace {
Q_LOGGING_CATEGORY(pressureLog, "app")

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

PsiMemoryPressure::PsiMemoryPressure(Clock &clock, Options options, QObject *parent)
    : MemoryPressure(parent), clock_(clock), options_(std::move(options)), timer_(clock.createTimer(this))
{
    connect(timer_, &Timer::timeout, this, &PsiMemoryPressure::poll);
}

PsiMemoryPressure::~PsiMemoryPressure()
{
    stop();
}

void PsiMemoryPressure::start()
{
    if (way_ != Way::none)
        return;
    if (!QFileInfo::exists(options_.path)) {
        qCWarning(pressureLog).noquote()
            << QStringLiteral("memory pressure: %1 is absent; memory pressure is not watched").arg(options_.path);
        return;
    }
    QString refused;
    if (options_.trigger) {
        const Result<void, QString> trigger = openTrigger();
        if (trigger) {
            way_ = Way::trigger;
            qCInfo(pressureLog) << "memory pressure: watching a PSI trigger";
            return;
        }
        refused = trigger.error();
    }
    // A trial reading decides whether polling can start; its value is dropped, so pressure already
    // present is signalled by the first poll().
    if (const Result<double, QString> reading = readAvg10(); !reading) {
        qCWarning(pressureLog).noquote()
            << QStringLiteral("memory pressure: %1 cannot be read (%2); memory pressure is not watched")
                   .arg(options_.path, reading.error());
        return;
    }
    way_ = Way::polling;
    // Flags left from an earlier run would swallow the first crossing or the first failure
    // warning.
    above_ = false;
    readFailed_ = false;
    timer_->start(kPollInterval);
    if (refused.isEmpty())
        qCInfo(pressureLog) << "memory pressure: polling some avg10 once a second";
    else
        qCInfo(pressureLog).noquote()
            << QStringLiteral("memory pressure: polling some avg10 once a second (the PSI trigger was refused: %1)")
                   .arg(refused);
}

Result<void, QString> PsiMemoryPressure::openTrigger()
{
    const QByteArray path = QFile::encodeName(options_.path);
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    // The kernel reads the trigger up to its terminating NUL.
    const QByteArray &trigger = *options_.trigger;
    if (::write(fd, trigger.constData(), std::size_t(trigger.size()) + 1) < 0) {
        // close() may overwrite errno, so the reason is saved first.
        const int error = errno;
        ::close(fd);
        return systemError(error);
    }
    fd_ = fd;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PsiMemoryPressure::triggered);
    return {};
}

// Works in any state: deleting a null notifier does nothing, and fd_ is -1 unless a trigger is
// held.
void PsiMemoryPressure::stop()
{
    timer_->stop();
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_); // closing the file removes the trigger
    fd_ = -1;
    episodes_.reset();
    way_ = Way::none;
}

void PsiMemoryPressure::triggered()
{
    if (episodes_.begins(clock_.now()))
        emit pressure();
}

Result<double, QString> PsiMemoryPressure::readAvg10() const
{
    QFile file(options_.path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const std::optional<double> percent = someAvg10(file.readAll());
    if (!percent)
        return QStringLiteral("no some avg10 figure");
    return *percent;
}

void PsiMemoryPressure::poll()
{
    const Result<double, QString> reading = readAvg10();
    if (!reading) {
        // Only the first of a row of failures is logged; a good reading rearms the warning. above_
        // keeps its value meanwhile, so pressure that lasts across the failures is not signalled
        // twice.
        if (!std::exchange(readFailed_, true))
            qCWarning(pressureLog).noquote()
                << QStringLiteral("memory pressure: %1 cannot be read: %2").arg(options_.path, reading.error());
        return;
    }
    readFailed_ = false;
    // Readings of 9.99, 10.01, 80, 10.00 and 10.5 signal twice, at 10.01 and 10.5, since 10.00
    // counts as not above.
    const bool wasAbove = std::exchange(above_, reading.value() > kThresholdPercent);
    if (above_ && !wasAbove)
        emit pressure();
}

} // namespace ravlo
