/*
 * Paints a still picture at an opacity that an animation, started in the constructor, takes from 1
 * to 0. Each step stores the value and asks for a repaint.
 */
#include "LeavingPage.h"

#include <ui/motion/MotionAnimation.h>

#include <QPainter>

namespace ravlo::settings {

LeavingPage::LeavingPage(QPixmap picture, QWidget *parent)
    : QWidget(parent), picture_(std::move(picture)), fade_(new ui::MotionAnimation(ui::Curve::easeOut(kSeconds), this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        opacity_ = value.toDouble();
        update();
    });
    // deleteLater() waits for the event loop, because the animation is still inside its own signal
    // here.
    connect(fade_, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    fade_->start();
}

void LeavingPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.drawPixmap(0, 0, picture_);
}

} // namespace ravlo::settings
