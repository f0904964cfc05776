/*
 * Draws a ring with a turning arc. An endless animation writes the angle and asks for a repaint,
 * and painting reads only that angle; show and hide events start and stop the animation, so a
 * hidden indicator causes no repaints.
 */
#include "WaitingIndicator.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>

#include <QPainter>
#include <QVariantAnimation>

namespace ravlo::settings {

namespace {
constexpr int kSize = 22;
constexpr double kLine = 2.5;
constexpr int kTurnMs = 1000;
} // namespace

WaitingIndicator::WaitingIndicator(QWidget *parent) : QWidget(parent), turn_(new QVariantAnimation(this))
{
    // A steady turn: a plain animation, driven like every animation by the interface clock.
    turn_->setDuration(kTurnMs);
    turn_->setEasingCurve(QEasingCurve::Linear);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    // A loop count of -1 repeats until stop() is called; 360 and 0 are the same position, so the
    // restart does not jump.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        angle_ = v.toDouble();
        update();
    });
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool WaitingIndicator::isTurning() const
{
    return turn_->state() == QAbstractAnimation::Running;
}

QSize WaitingIndicator::sizeHint() const
{
    return {kSize, kSize};
}

void WaitingIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Read only when the indicator is shown: a change of the setting takes effect at the next
    // showing.
    if (!ui::ThemeMode::reduceMotion())
        turn_->start();
}

void WaitingIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    turn_->stop();
}

void WaitingIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the inset keeps the stroke inside the widget: the path is
    // 22 - 5 = 17 across, and the stroke reaches 1.25 beyond it.
    const QRectF ring = QRectF(rect()).adjusted(kLine, kLine, -kLine, -kLine);
    QPen pen(ui::Palette::hairline.on(this), kLine);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(ring);
    pen.setColor(ui::Palette::ink2.on(this));
    // At angle 0 the arc runs from twelve o'clock to three; at 90 it starts at 0 in Qt's angles,
    // three o'clock, and ends at six.
    painter.setPen(pen);
    // Qt's angles run counter-clockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, int((90 - angle_) * 16), -90 * 16);
}

} // namespace ravlo::settings
