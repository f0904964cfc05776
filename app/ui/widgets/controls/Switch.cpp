/*
 * Paints a track and thumb from two motion values: position_ for how far the thumb has travelled
 * and thumbWidth_ for the press. The button is not made checkable, so a click flips nothing by
 * itself; it runs requestToggle(), and the picture changes only when the owner calls setOn().
 * Pressing and releasing touch the thumb's width alone.
 */
#include "Switch.h"

#include "CapsuleHit.h"
#include <ui/paint/ColorMix.h>
#include "SwitchAccessible.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::ui {
namespace {

constexpr QSizeF kTrack{38, 22};
constexpr double kThumbInset = 2;
constexpr double kThumb = 18;
constexpr double kPressedThumb = 23;

} // namespace

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent), position_(new MotionValue(0.0, Motion::snappy, this)),
      thumbWidth_(new MotionValue(kThumb, Motion::snappy, this))
{
    installSwitchAccessibility();
    setFixedSize(kTrack.toSize());
    connect(position_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(thumbWidth_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, [this] { thumbWidth_->animateTo(kPressedThumb); });
    connect(this, &QAbstractButton::released, this, [this] { thumbWidth_->animateTo(kThumb); });
    connect(this, &QAbstractButton::clicked, this, &Switch::requestToggle);
}

void Switch::setOn(bool on, bool animate)
{
    const bool changed = on != on_;
    on_ = on;
    // requesting_ is set only while toggleRequested() is being delivered, so a value written back
    // from a directly connected slot slides.
    if (animate || requesting_)
        position_->animateTo(on ? 1.0 : 0.0);
    else
        position_->setNow(on ? 1.0 : 0.0);
    // Assistive technology hears of real changes only; writing the same value again sends no
    // event.
    if (changed) {
        QAccessibleValueChangeEvent event(this, switchValueText(on));
        QAccessible::updateAccessibility(&event);
        update();
    }
}

QSize Switch::sizeHint() const
{
    return kTrack.toSize();
}

QRectF Switch::thumbRect() const
{
    const double width = thumbWidth_->value();
    // The room left shrinks as the thumb widens, so it grows away from the end it rests at. At 18
    // wide the travel is 16 and an on thumb spans 18 to 36; at 23 the travel is 11 and it spans 13
    // to 36.
    const double travel = kTrack.width() - 2 * kThumbInset - width;
    return {kThumbInset + travel * position_->value(), kThumbInset, width, kThumb};
}

double Switch::onness() const
{
    // Clamped because it serves as a mixing weight for the colours; thumbRect() uses the position
    // unclamped.
    return std::clamp(position_->value(), 0.0, 1.0);
}

void Switch::requestToggle()
{
    requesting_ = true;
    emit toggleRequested(!on_);
    requesting_ = false;
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSwitch(painter);
}

bool Switch::hitButton(const QPoint &pos) const
{
    return capsuleContains(QRectF(QPointF(0, 0), kTrack), pos);
}

void Switch::paintSwitch(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = onness();
    painter.fillPath(capsule(QRectF(QPointF(0, 0), kTrack)),
                     mixColors(Palette::hairline.on(this), Palette::ink.on(this), t));
    const QPainterPath thumb = capsule(thumbRect());
    drawShadow(painter, thumb, rgb(0x000000, 0.16), 1.2, QPointF(0, 0.5));
    painter.fillPath(thumb, mixColors(rgb(0xFFFFFF), Palette::inverse.on(this), t));
}

} // namespace ravlo::ui
