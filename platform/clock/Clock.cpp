/*
 * Builds one-shot calls on the timers of the concrete clock, and holds the real clock of the
 * process.
 */
#include "Clock.h"

#include "linux/SystemClock.h"

#include <QObject>

namespace ravlo {

void Clock::singleShot(Duration delay, QObject *context, std::function<void()> action)
{
    Timer *timer = createTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, timer, [timer, action = std::move(action)] {
        // Deferred, because the timer is still emitting here.
        timer->deleteLater();
        action();
    });
    timer->start(delay);
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace ravlo
