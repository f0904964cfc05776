#pragma once

#include "Curve.h"

#include <QVariantAnimation>

namespace ravlo::ui {

// A QVariantAnimation that follows a Curve (a spring may overshoot its end value and come back),
// optionally after a delay. Like every Qt animation it runs on the animation driver, which the
// application and the tests put on the clock seam (see UiClock.h): a test moves a ManualClock, or
// jumps straight to any time with jumpTo(). The value at the end is exactly the end value.
class MotionAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    explicit MotionAnimation(Curve curve, QObject *parent = nullptr);

    const Curve &curve() const { return curve_; }
    void setCurve(Curve curve);
    // Time before the curve starts; the value stays at the start value meanwhile.
    void setDelaySeconds(double seconds);
    double delaySeconds() const { return delay_; }

    // Shows the animation at `seconds` after its start (its value and valueChanged follow).
    void jumpTo(double seconds);

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override;

private:
    void updateDuration();

    Curve curve_;
    double delay_ = 0;
};

} // namespace ravlo::ui
