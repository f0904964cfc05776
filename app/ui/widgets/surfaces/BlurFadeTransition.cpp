/*
 * Drives one BlurFadeEffect from an animation and keeps the target's visibility in step with it.
 * setShown() picks the end and starts from wherever the effect stands; each animated value goes
 * through show() to the effect. rest() then settles the final progress, the visibility and the
 * signal, for the animated and the immediate path alike.
 */
#include "BlurFadeTransition.h"

#include "BlurFadeEffect.h"

#include <ui/motion/MotionAnimation.h>
#include <ui/tokens/ThemeMode.h>

#include <QWidget>

namespace ravlo::ui {

BlurFadeTransition::BlurFadeTransition(QWidget *target, bool shown, Curve curve)
    : QObject(target), target_(target), effect_(new BlurFadeEffect(shown ? 1.0 : 0.0, kDistance, kBlur)),
      animation_(new MotionAnimation(curve, this)), shown_(shown)
{
    target_->setGraphicsEffect(effect_); // the target owns it from here
    effect_->setEnabled(false);
    target_->setVisible(shown);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { show(v.toDouble()); });
    connect(animation_, &QAbstractAnimation::finished, this, &BlurFadeTransition::rest);
}

double BlurFadeTransition::progress() const
{
    return effect_->progress();
}

bool BlurFadeTransition::isMoving() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void BlurFadeTransition::setShown(bool shown, bool animated)
{
    if (shown == shown_ && (isMoving() || progress() == (shown ? 1.0 : 0.0)))
        return;
    shown_ = shown;
    // stop() does not emit finished, so rest() is not run for the abandoned move. The new one
    // starts at the current progress: turned back at 0.4 on its way in, the target runs from 0.4
    // to 0 without a jump.
    animation_->stop();
    if (shown)
        target_->show();
    if (!animated || ThemeMode::reduceMotion()) {
        show(shown ? 1.0 : 0.0);
        rest();
        return;
    }
    effect_->setEnabled(true);
    animation_->setStartValue(progress());
    animation_->setEndValue(shown ? 1.0 : 0.0);
    animation_->start();
}

void BlurFadeTransition::show(double progress)
{
    effect_->setProgress(progress);
}

void BlurFadeTransition::rest()
{
    effect_->setProgress(shown_ ? 1.0 : 0.0);
    effect_->setEnabled(false);
    if (!shown_)
        target_->hide();
    emit settled(shown_);
}

} // namespace ravlo::ui
