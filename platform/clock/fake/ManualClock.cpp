/*
 * Simulates time for timers: each one registers itself with its clock, and advance() jumps from
 * due time to due time, firing as it goes. The clock does not own its timers, so the link is cut
 * from whichever side dies first: a timer leaves the list, a dying clock clears its timers'
 * pointers.
 */
#include "ManualClock.h"

#include <algorithm>

namespace ravlo {

class ManualClock::ManualTimer final : public Timer {
public:
    ManualTimer(ManualClock &clock, QObject *parent) : Timer(parent), clock_(&clock)
    {
        clock_->timers_.push_back(this);
    }
    ~ManualTimer() override
    {
        if (clock_)
            std::erase(clock_->timers_, this);
    }

    void start(std::chrono::nanoseconds interval) override
    {
        if (!clock_)
            return;
        interval_ = std::max(interval, std::chrono::nanoseconds(0));
        due_ = clock_->now_ + interval_;
        // A restart takes a new number too, so among equal due times the timer started last fires
        // last.
        order_ = ++clock_->sequence_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    void fire()
    {
        // State is settled before the signal, so a handler may stop or restart the timer. The next
        // due time counts from the previous one: a 3 s timer fires at 3, 6 and 9 s.
        if (isSingleShot()) {
            active_ = false;
        } else {
            // A zero interval would fire forever within one advance; move it on by a tick.
            due_ += std::max(interval_, std::chrono::nanoseconds(1));
            order_ = ++clock_->sequence_;
        }
        emit timeout();
    }

    ManualClock *clock_; // null once the clock is gone
    std::chrono::nanoseconds interval_{0};
    Instant due_{};
    unsigned long long order_ = 0;
    bool active_ = false;
};

ManualClock::ManualClock()
    : start_(std::chrono::steady_clock::time_point(std::chrono::hours(1))), now_(start_),
      wallStart_(std::chrono::sys_days(std::chrono::year(2026) / 1 / 1) + std::chrono::hours(9))
{}

ManualClock::~ManualClock()
{
    // Timers owned by QObjects that outlive the clock must not reach back into it.
    for (ManualTimer *timer : timers_) {
        timer->active_ = false;
        timer->clock_ = nullptr;
    }
}

Timer *ManualClock::createTimer(QObject *parent)
{
    return new ManualTimer(*this, parent);
}

ManualClock::ManualTimer *ManualClock::nextDue(Instant limit) const
{
    ManualTimer *best = nullptr;
    for (ManualTimer *timer : timers_) {
        if (!timer->active_ || timer->due_ > limit)
            continue;
        if (!best || timer->due_ < best->due_ || (timer->due_ == best->due_ && timer->order_ < best->order_))
            best = timer;
    }
    return best;
}

void ManualClock::advance(Duration step)
{
    const Instant target = now_ + step;
    // Searches again after each firing, since a handler may start, stop or destroy timers.
    while (ManualTimer *timer = nextDue(target)) {
        now_ = std::max(now_, timer->due_);
        timer->fire();
    }
    now_ = target;
}

int ManualClock::activeTimerCount() const
{
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](ManualTimer *t) { return t->active_; }));
}

} // namespace ravlo
