/*
 * Turns the pressed flag and the pointer's presence into two numbers that move between 0 and 1.
 * Signals and events set their targets, and each change of value asks for a repaint. paintEvent()
 * then scales the subclass's drawing by the press number and, where the style also changes
 * brightness, passes it through an image layer; the hover number is left for subclasses to read.
 * Clicks are tested against shape() at rest, so the target does not shrink during a press.
 */
#include "StyledButton.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>

#include <QEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::ui {

StyledButton::StyledButton(QWidget *parent)
    : QAbstractButton(parent), press_(new MotionValue(0, Motion::snappy, this)),
      hover_(new MotionValue(0, Motion::snappy, this))
{
    setAttribute(Qt::WA_Hover);
    connect(press_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(hover_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, &StyledButton::followPress);
    connect(this, &QAbstractButton::released, this, &StyledButton::followPress);
}

StyledButton::~StyledButton() = default;

QRectF StyledButton::frame() const
{
    return QRectF(contentsRect());
}

QPainterPath StyledButton::shape() const
{
    QPainterPath path;
    path.addRect(frame());
    return path;
}

void StyledButton::setHoverNeedsEnabled(bool needs)
{
    // The rule may change while the pointer is over a disabled button, so the target is worked out
    // again at once.
    hoverNeedsEnabled_ = needs;
    followHover();
}

double StyledButton::pressAmount() const
{
    // A style without animation reads the flag itself, so its answer does not wait for press_ to
    // catch up.
    return pressAnimated_ ? press_->value() : (isDown() ? 1.0 : 0.0);
}

double StyledButton::hoverAmount() const
{
    return hover_->value();
}

bool StyledButton::hitButton(const QPoint &pos) const
{
    // The pixel's centre, as the capsule controls test it.
    return shape().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void StyledButton::followPress()
{
    // paintEvent() calls this too, so during an animation the same target is passed again with
    // each repaint.
    const double target = isDown() ? 1.0 : 0.0;
    if (pressAnimated_)
        press_->animateTo(target);
    else
        press_->setNow(target);
}

void StyledButton::followHover()
{
    hover_->animateTo(hovering_ && (isEnabled() || !hoverNeedsEnabled_) ? 1.0 : 0.0);
}

void StyledButton::paintEvent(QPaintEvent *)
{
    // setDown() from code changes the flag without the pressed and released signals, but it
    // repaints: catch up here.
    followPress();

    const double amount = pressAmount();
    // Halfway through a press, a scale of 0.97 gives 0.985 and a brightness of -0.03 gives -0.015.
    const double scale = 1.0 + (pressLook_.scale - 1.0) * amount;
    const double brightness = pressLook_.brightness * amount;
    const QPointF centre = frame().center();
    auto paintScaled = [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (scale != 1.0) {
            // These apply to points in reverse order: the centre moves to the origin, the drawing
            // is scaled there, and the centre moves back. Scaling alone would pull the drawing
            // towards the widget's top-left corner.
            painter.translate(centre);
            painter.scale(scale, scale);
            painter.translate(-centre);
        }
        paintContent(painter);
    };

    QPainter painter(this);
    // At rest, and for styles that only scale, the layer is skipped.
    if (brightness == 0.0) {
        paintScaled(painter);
        return;
    }
    // The brightness applies to the whole drawing, so it is drawn into a layer first.
    const qreal ratio = devicePixelRatioF();
    // The layer is sized in device pixels to stay sharp: 100 by 34 at a ratio of 2 becomes 200 by
    // 68. Setting the ratio on it lets paintContent() keep using widget coordinates.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before adjustBrightness() writes to the same pixels.
        QPainter layerPainter(&layer);
        paintScaled(layerPainter);
    }
    adjustBrightness(layer, brightness);
    painter.drawImage(QPointF(0, 0), layer);
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    followHover();
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent *event)
{
    hovering_ = false;
    followHover();
    QAbstractButton::leaveEvent(event);
}

void StyledButton::hideEvent(QHideEvent *event)
{
    // A hidden button gets no leave event; it comes back without hover.
    hovering_ = false;
    hover_->setNow(0);
    QAbstractButton::hideEvent(event);
}

void StyledButton::changeEvent(QEvent *event)
{
    // Disabling leaves hovering_ as it is, so a button enabled again under a resting pointer gets
    // its hover back.
    if (event->type() == QEvent::EnabledChange)
        followHover();
    QAbstractButton::changeEvent(event);
}

void adjustBrightness(QImage &image, double amount)
{
    if (amount == 0.0)
        return;
    // The loop below reads four-byte premultiplied pixels, so another format is converted first,
    // replacing the caller's image.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double change = std::clamp(amount, -1.0, 1.0);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            // In premultiplied form a channel moves by the change times the pixel's opacity.
            const int step = int(std::lround(change * alpha));
            // At -0.03 an opaque pixel's step is -8, so 200 becomes 192 and 5 stops at 0; at an
            // alpha of 128 the step is -4. Alpha is the upper bound because a premultiplied
            // channel cannot exceed it.
            auto move = [&](int channel) { return std::clamp(channel + step, 0, alpha); };
            line[x] = qRgba(move(qRed(pixel)), move(qGreen(pixel)), move(qBlue(pixel)), alpha);
        }
    }
}

} // namespace ravlo::ui
