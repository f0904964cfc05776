#pragma once

#include "Curve.h"
#include "Motion.h"

#include <QObject>

namespace ravlo::ui {

class MotionAnimation;

// One number of a view's transient state (a hover fade, a press scale, a thumb position) that
// moves to each new target along a curve. Widgets connect valueChanged() to update().
class MotionValue : public QObject {
    Q_OBJECT
public:
    explicit MotionValue(double initial, Curve curve = Motion::snappy, QObject *parent = nullptr);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isMoving() const;

    // Moves towards `target` from where the value is now; a target equal to the current one
    // changes nothing.
    void animateTo(double target);
    // Puts the value at `target` at once, stopping any movement.
    void setNow(double target);

signals:
    void valueChanged();

private:
    void show(double value);

    double value_;
    double target_;
    MotionAnimation *animation_;
};

} // namespace ravlo::ui
