#include "Appear.h"

#include "BlurFadeEffect.h"

#include <ui/motion/MotionAnimation.h>
#include <ui/tokens/ThemeMode.h>

#include <QEvent>
#include <QWidget>

namespace ravlo::ui {

void appear(QWidget *widget, int index)
{
    for (Appear *earlier : widget->findChildren<Appear *>(Qt::FindDirectChildrenOnly))
        delete earlier;
    new Appear(widget, index);
}

Appear::Appear(QWidget *widget, int index) : QObject(widget), widget_(widget), index_(index)
{
    effect_ = new BlurFadeEffect(0.0, rise(), 0.0);
    widget->setGraphicsEffect(effect_); // the widget owns it
    // Reduce motion is read as it is now: a change during the entrance takes effect at once.
    connect(&ThemeMode::instance(), &ThemeMode::changed, this, [this] {
        if (effect_)
            effect_->setDistance(rise());
    });
    if (widget->isVisible())
        start();
    else
        widget->installEventFilter(this);
}

double Appear::rise() const
{
    return ThemeMode::reduceMotion() ? 0.0 : kRise;
}

bool Appear::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget_ && event->type() == QEvent::Show && !animation_)
        start();
    return QObject::eventFilter(watched, event);
}

void Appear::start()
{
    widget_->removeEventFilter(this);
    animation_ = new MotionAnimation(Curve::easeOut(kSeconds), this);
    animation_->setDelaySeconds(index_ * kStagger);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (effect_)
            effect_->setProgress(value.toDouble());
    });
    connect(animation_, &QAbstractAnimation::finished, this, &Appear::finish);
    animation_->start();
}

void Appear::finish()
{
    // Fully shown for good: the effect is removed, so the widget draws directly again (no
    // off-screen pass, and its own children may have effects of their own).
    if (effect_ && widget_->graphicsEffect() == effect_)
        widget_->setGraphicsEffect(nullptr);
    deleteLater();
}

} // namespace ravlo::ui
