/*
 * Keeps a light under the pointer with two animations: glide_ carries its centre and light_ its
 * strength. Enter and move events turn the pointer's position into capsule coordinates and hand it
 * to setPointer(), which retargets both, while leaving sends only the strength to zero. New values
 * ask for a repaint, and paintBackground() draws from the two animations, not from pointer_.
 */
#include "EmberButton.h"

#include "EmberCapsule.h"

#include <ui/motion/MotionAnimation.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/ColorPair.h>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ravlo::ui {
namespace {

// The highlight's ease: it glides after the pointer and fades in and out over this.
Curve pointerEase()
{
    return Curve::easeOut(0.15);
}

} // namespace

EmberButton::EmberButton(const QString &title, bool large, QWidget *parent)
    : PillButton(title, parent), glide_(new MotionAnimation(pointerEase(), this)),
      light_(new MotionValue(0, pointerEase(), this))
{
    setPressLook(kPressScale);
    // frame() is laid out inside these margins, so the glow around the capsule still falls within
    // the widget, which would clip it otherwise.
    setContentsMargins(EmberCapsule::glowRoom());
    // Without tracking, move events would arrive only while a mouse button is held.
    setMouseTracking(true);
    setLarge(large);
    connect(glide_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(light_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

EmberButton::~EmberButton() = default;

void EmberButton::setLarge(bool large)
{
    large_ = large;
    setLabelMetrics(large ? 15 : 13, large ? 28 : 18, large ? 46 : 34);
}

QPointF EmberButton::unitPoint(QPointF location, QSizeF size)
{
    const double w = size.width() > 1 ? size.width() : 1.0;
    const double h = size.height() > 1 ? size.height() : 1.0;
    return QPointF(location.x() / w, location.y() / h);
}

void EmberButton::setPointer(std::optional<QPointF> local)
{
    pointer_ = local;
    if (!local) {
        // The light fades where it is.
        light_->animateTo(0);
        return;
    }
    // Before its first run the animation has no valid value, so the pointer's own position stands
    // in.
    const QPointF now = glide_->currentValue().isValid() ? glide_->currentValue().toPointF() : *local;
    glide_->stop();
    // A light that has faded out comes back at the pointer instead of gliding from where it went.
    glide_->setStartValue(light_->value() > 0 ? now : *local);
    glide_->setEndValue(*local);
    glide_->start();
    light_->animateTo(1);
}

void EmberButton::paintBackground(QPainter &painter, const QPainterPath &capsule)
{
    EmberCapsule::paint(painter, capsule);
    const double light = std::clamp(light_->value(), 0.0, 1.0);
    if (light <= 0 || !glide_->currentValue().isValid())
        return;
    const QRectF box = frame();
    // The position is relative to the capsule's corner, so it is made a fraction of the box and
    // then placed back in widget coordinates: (50, 17) in a 100 by 34 capsule gives (0.5, 0.5),
    // its centre.
    const QPointF unit = unitPoint(glide_->currentValue().toPointF(), box.size());
    const QPointF centre(box.left() + unit.x() * box.width(), box.top() + unit.y() * box.height());
    painter.save();
    painter.setOpacity(light);
    painter.fillPath(capsule, ellipticalGradient(box, centre, {{0.0, rgb(0xFFFFFF, 0.32)}, {0.55, rgb(0xFFFFFF, 0)}}));
    painter.restore();
}

QColor EmberButton::labelColor() const
{
    return rgb(0xFFFFFF);
}

void EmberButton::enterEvent(QEnterEvent *event)
{
    setPointer(event->position() - frame().topLeft());
    PillButton::enterEvent(event);
}

void EmberButton::leaveEvent(QEvent *event)
{
    setPointer(std::nullopt);
    PillButton::leaveEvent(event);
}

void EmberButton::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held, moves also arrive from outside the widget; they leave the light's
    // target at the last point inside.
    if (rect().contains(event->position().toPoint()))
        setPointer(event->position() - frame().topLeft());
    PillButton::mouseMoveEvent(event);
}

void EmberButton::hideEvent(QHideEvent *event)
{
    pointer_.reset();
    glide_->stop();
    // A jump, not a fade: with the strength at 0, the next entry starts the light at the pointer.
    light_->setNow(0);
    PillButton::hideEvent(event);
}

} // namespace ravlo::ui
