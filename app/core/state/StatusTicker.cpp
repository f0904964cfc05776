/*
 * Chains a tick through completion callbacks: tick() starts the status refresh, afterStatus()
 * counts it and may start a history refresh, and finishTick() runs the closing checks. One
 * in-flight flag for each kind of refresh prevents overlap.
 */
#include "StatusTicker.h"

#include "clock/Clock.h"

#include <QPointer>

namespace ravlo {

StatusTicker::StatusTicker(Clock &clock, Steps steps, QObject *parent)
    : QObject(parent), steps_(std::move(steps)), timer_(clock.createTimer(this))
{
    connect(timer_, &Timer::timeout, this, &StatusTicker::tick);
}

StatusTicker::~StatusTicker() = default;

void StatusTicker::start()
{
    timer_->start(kInterval);
}

void StatusTicker::stop()
{
    timer_->stop();
}

bool StatusTicker::isRunning() const
{
    return timer_->isActive();
}

void StatusTicker::unwatchHistory()
{
    if (historyWatchers_ > 0)
        --historyWatchers_;
}

void StatusTicker::tick()
{
    steps_.refreshPermissions();
    steps_.repairHotkeys();
    if (statusInFlight_)
        return;
    // Set before the call, since the step may finish at once and clear it; set afterwards, it
    // would block later status refreshes.
    statusInFlight_ = true;
    steps_.refreshStatus([self = QPointer<StatusTicker>(this)] {
        if (!self)
            return;
        self->statusInFlight_ = false;
        self->afterStatus();
    });
}

void StatusTicker::afterStatus()
{
    ++pollTick_;
    // With a watcher, counts 5, 10 and 15 are due. A refresh still running at 10 is passed over
    // until 15.
    if (historyWatchers_ >= 1 && pollTick_ % kHistoryEvery == 0 && !historyInFlight_) {
        historyInFlight_ = true;
        steps_.refreshHistory([self = QPointer<StatusTicker>(this)] {
            if (!self)
                return;
            self->historyInFlight_ = false;
            self->finishTick();
        });
        return;
    }
    finishTick();
}

void StatusTicker::finishTick()
{
    steps_.announceReadiness();
    steps_.checkPrecision();
}

} // namespace ravlo
