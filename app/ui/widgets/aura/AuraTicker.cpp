/*
 * Turns a timer of the interface clock into frame signals for one view, and starts or stops that
 * timer as conditions change. Each trigger, whether an event on the view, a theme change or a
 * freeze, ends in reconsider(), which compares what shouldRun() wants with whether the timer is
 * active.
 */
#include "AuraTicker.h"

#include "LiveWhileVisible.h"

#include <ui/motion/UiClock.h>
#include <ui/tokens/ThemeMode.h>

#include <clock/Clock.h>
#include <clock/Timer.h>

#include <QEvent>
#include <QWidget>

#include <chrono>

namespace ravlo::ui {
namespace {

// 1 January 2001, 00:00 UTC, in seconds since the Unix epoch.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

} // namespace

AuraTicker::AuraTicker(QWidget *view, double frameRate) : QObject(view), view_(view), frameRate_(frameRate)
{
    // Puts the raw rate from the initialiser through the lower bound; no timer exists yet, so
    // nothing starts here.
    setFrameRate(frameRate);
    view_->installEventFilter(this);
    connect(&ThemeMode::instance(), &ThemeMode::changed, this, &AuraTicker::reconsider);
}

double AuraTicker::timeSeconds(std::optional<double> frozenAt)
{
    if (frozenAt)
        return *frozenAt;
    const auto sinceEpoch = uiClock().wallNow().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - kReferenceDateUnixSeconds;
}

void AuraTicker::setFrameRate(double framesPerSecond)
{
    frameRate_ = framesPerSecond > 0 ? framesPerSecond : 1.0;
    // A running timer keeps its old interval until it is started again.
    if (isRunning())
        start();
}

void AuraTicker::setFrozen(bool frozen)
{
    frozen_ = frozen;
    reconsider();
}

bool AuraTicker::isRunning() const
{
    return timer_ && timer_->isActive();
}

bool AuraTicker::shouldRun() const
{
    return !frozen_ && !ThemeMode::reduceMotion() && view_->isVisible() && LiveWhileVisible::isLive(view_);
}

void AuraTicker::reconsider()
{
    const bool run = shouldRun();
    // A timer already running is left alone, so repeated calls do not restart its interval and
    // delay the next frame.
    if (run && !isRunning())
        start();
    else if (!run && isRunning())
        timer_->stop();
}

void AuraTicker::start()
{
    if (!timer_) {
        timer_ = uiClock().createTimer(this);
        connect(timer_, &Timer::timeout, this, [this] {
            ++frames_;
            emit frame();
        });
    }
    // At 30 frames a second the interval is 33,333,333 ns, the fraction being cut off.
    timer_->start(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(1.0 / frameRate_)));
}

bool AuraTicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            reconsider();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ravlo::ui
