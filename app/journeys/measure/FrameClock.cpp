/*
 * Stamps each update request that reaches the window by filtering the window's events, and rereads
 * the screen's interval with it, so figures and interval come from the same screen.
 */
#include "FrameClock.h"

#include "clock/Clock.h"

#include <QEvent>
#include <QScreen>

namespace ravlo::journeys {

FrameClock::FrameClock(QWidget &window, Clock &clock, QObject *parent)
    : QObject(parent), window_(&window), clock_(clock)
{
    arrivals_.reserve(256);
    readInterval();
    window.installEventFilter(this);
}

FrameClock::~FrameClock()
{
    // Null when the window was destroyed first.
    if (window_)
        window_->removeEventFilter(this);
}

bool FrameClock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::UpdateRequest) {
        arrivals_.push_back(Clock::seconds(clock_.now().time_since_epoch()));
        readInterval();
    }
    // The request goes on to the window, which still has to paint.
    return false;
}

void FrameClock::readInterval()
{
    const QScreen *screen = window_ ? window_->screen() : nullptr;
    if (screen && screen->refreshRate() > 0)
        interval_ = 1.0 / screen->refreshRate();
}

} // namespace ravlo::journeys
