/*
 * Drives one number with a child animation: animateTo() starts it from the current value, its
 * frames come back through show(), and show() stores the value and emits valueChanged() only on a
 * real change.
 */
#include "MotionValue.h"

#include "MotionAnimation.h"

namespace ravlo::ui {

MotionValue::MotionValue(double initial, Curve curve, QObject *parent)
    : QObject(parent), value_(initial), target_(initial), animation_(new MotionAnimation(std::move(curve), this))
{
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { show(v.toDouble()); });
}

bool MotionValue::isMoving() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void MotionValue::animateTo(double target)
{
    // Compared with the target, not the value, so repeating a call in mid-movement does not
    // restart the curve.
    if (target == target_)
        return;
    target_ = target;
    animation_->stop();
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

void MotionValue::setNow(double target)
{
    animation_->stop();
    target_ = target;
    show(target);
}

void MotionValue::show(double value)
{
    if (value == value_)
        return;
    value_ = value;
    emit valueChanged();
}

} // namespace ravlo::ui
