/*
 * Maps Qt's linear progress back to seconds, takes off the delay and feeds the curve's value to
 * the normal interpolation. The duration covers delay plus curve, so each change of either
 * recomputes it.
 */
#include "MotionAnimation.h"

#include <cmath>

namespace ravlo::ui {

MotionAnimation::MotionAnimation(Curve curve, QObject *parent) : QVariantAnimation(parent), curve_(std::move(curve))
{
    updateDuration();
}

void MotionAnimation::setCurve(Curve curve)
{
    curve_ = std::move(curve);
    updateDuration();
}

void MotionAnimation::setDelaySeconds(double seconds)
{
    delay_ = std::max(seconds, 0.0);
    updateDuration();
}

void MotionAnimation::jumpTo(double seconds)
{
    setCurrentTime(int(std::lround(std::clamp(seconds, 0.0, duration() / 1000.0) * 1000.0)));
}

void MotionAnimation::updateDuration()
{
    // Rounded up so that the curve's end is not cut off, and at least 1 ms so that there is a
    // duration to run through.
    setDuration(std::max(1, int(std::ceil((delay_ + curve_.durationSeconds()) * 1000.0))));
}

QVariant MotionAnimation::interpolated(const QVariant &from, const QVariant &to, qreal progress) const
{
    if (progress >= 1.0)
        return to;
    const double t = progress * duration() / 1000.0 - delay_;
    const double v = curve_.value(t);
    if (v <= 0.0 && t <= 0.0)
        return from;
    return QVariantAnimation::interpolated(from, to, v);
}

} // namespace ravlo::ui
