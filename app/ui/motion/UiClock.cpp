#include "UiClock.h"

#include <clock/Clock.h>
#include <clock/Timer.h>

#include <QAnimationDriver>

#include <chrono>
#include <memory>

namespace ravlo::ui {
namespace {

// Qt's animations read their time from the installed driver and advance on its frames. This
// driver takes both from a Clock: one frame every 16 ms while any animation runs, none at rest.
class ClockAnimationDriver final : public QAnimationDriver {
public:
    explicit ClockAnimationDriver(Clock &clock) : clock_(clock), frames_(clock.createTimer(this))
    {
        connect(frames_, &Timer::timeout, this, [this] { advance(); });
    }

    qint64 elapsed() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started_).count();
    }

protected:
    void start() override
    {
        started_ = clock_.now();
        frames_->start(std::chrono::milliseconds(16));
        QAnimationDriver::start();
    }

    void stop() override
    {
        frames_->stop();
        QAnimationDriver::stop();
    }

private:
    Clock &clock_;
    Timer *frames_;
    Clock::Instant started_{};
};

struct Installed {
    Clock *clock = nullptr;
    std::unique_ptr<ClockAnimationDriver> driver;
};

// Never destroyed: the driver must not be torn down at exit after Qt's animation timer of the
// thread is gone (a running animation would make that crash).
Installed &installed()
{
    static Installed *state = new Installed;
    return *state;
}

} // namespace

void installUiClock(Clock &clock)
{
    Installed &state = installed();
    if (state.driver)
        state.driver->uninstall();
    state.driver = std::make_unique<ClockAnimationDriver>(clock);
    state.driver->install();
    state.clock = &clock;
}

Clock &uiClock()
{
    Installed &state = installed();
    return state.clock ? *state.clock : Clock::system();
}

} // namespace ravlo::ui
