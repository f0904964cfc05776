#pragma once

#include "../MemoryPressure.h"
#include "PressureEpisodes.h"

#include "outcome/Result.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

class QSocketNotifier;

namespace ravlo {

class Clock;
class Timer;

// Memory pressure from the kernel's pressure stall information (PSI), /proc/pressure/memory.
//
// start() first asks the kernel for a trigger on the file: opened read-write and non-blocking,
// the trigger text written to it ("some 200000 2000000": some task stalled on memory for
// 200 ms, that is 10 %, of a 2 s window), then watched for POLLPRI with an exception socket
// notifier. The kernel signals at most once per window while the stall lasts; the first signal
// of an episode (PressureEpisodes: after 10 s without one) is a pressure(). A 2 s window is
// accepted from unprivileged processes since Linux 6.5; older
// kernels ask for CAP_SYS_RESOURCE.
//
// When the trigger is refused, the file's "some avg10" figure is read once a second on the
// clock instead, and pressure() is emitted when it rises above kThresholdPercent (10.00, the
// trigger's share), once per crossing: again only after a reading at or below the threshold.
// The first reading comes one second after start(), so pressure already present at start is
// signalled then.
//
// The log says which way is used ("memory pressure: watching a PSI trigger", "memory
// pressure: polling some avg10 once a second"), or that the file is absent or unreadable and
// memory pressure is not watched. Nothing is opened before start(). GUI thread only.
class PsiMemoryPressure final : public MemoryPressure {
    Q_OBJECT
public:
    static constexpr char kTrigger[] = "some 200000 2000000";
    static constexpr double kThresholdPercent = 10.0;
    static constexpr std::chrono::seconds kPollInterval{1};

    struct Options {
        QString path = QStringLiteral("/proc/pressure/memory");
        // The trigger to ask for; none reads the figure once a second from the start (tests:
        // an ordinary file takes any text written to it).
        std::optional<QByteArray> trigger = QByteArray(kTrigger);
    };

    enum class Way { none, trigger, polling };

    // `clock` must outlive the watch.
    PsiMemoryPressure(Clock &clock, Options options, QObject *parent = nullptr);
    ~PsiMemoryPressure() override;

    void start() override;
    void stop() override;
    bool isWatching() const override { return way_ != Way::none; }

    // How the running watch follows the pressure.
    Way way() const { return way_; }

private:
    // Opens the file and writes the trigger; the system's reason when it cannot.
    Result<void, QString> openTrigger();
    // The current "some avg10", or why it cannot be read.
    Result<double, QString> readAvg10() const;
    void poll();
    void triggered();

    Clock &clock_;
    Options options_;
    Timer *timer_;
    QSocketNotifier *notifier_ = nullptr;
    int fd_ = -1;
    PressureEpisodes episodes_;
    Way way_ = Way::none;
    bool above_ = false;      // the last reading was above the threshold
    bool readFailed_ = false; // a failed reading has been logged
};

} // namespace ravlo
