/*
 * Reads time from std::chrono and wraps QTimer as a Timer.
 */
#include "SystemClock.h"

#include <QTimer>

namespace ravlo {
namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(QObject *parent) : Timer(parent), timer_(this)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // The QTimer itself repeats, so single-shot is decided here; stopping before the
            // signal lets a handler start the timer again.
            if (isSingleShot())
                timer_.stop();
            emit timeout();
        });
    }

    void start(std::chrono::nanoseconds interval) override
    {
        // Rounded up to whole milliseconds, so that 1.2 ms becomes 2 ms and does not fire early.
        timer_.start(std::chrono::ceil<std::chrono::milliseconds>(interval));
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

Clock::Instant SystemClock::now() const
{
    return std::chrono::steady_clock::now();
}

Clock::WallTime SystemClock::wallNow() const
{
    return std::chrono::system_clock::now();
}

Timer *SystemClock::createTimer(QObject *parent)
{
    return new QtTimer(parent);
}

} // namespace ravlo
