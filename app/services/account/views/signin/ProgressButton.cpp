/*
 * Adds a working state to the primary button. setWorking(), showEvent() and hideEvent() all end in
 * followTurn(), the one place that starts or stops the endless animation; each of its steps stores
 * angle_ and asks for a repaint. paintContent() then draws the arc at that angle with the label
 * beside it, or leaves the drawing to the base class when idle.
 */
#include "ProgressButton.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace ravlo::account {

namespace {
constexpr int kSpinnerTurnMs = 1000;
constexpr double kSpinnerLine = 1.75;
constexpr int kArcDegrees = 270;
} // namespace

ProgressButton::ProgressButton(const QString &text, double height, QWidget *parent)
    : ui::PrimaryButton(text, height, parent), turn_(new QVariantAnimation(this))
{
    turn_->setDuration(kSpinnerTurnMs);
    turn_->setEasingCurve(QEasingCurve::Linear);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    // A count of -1 repeats until stop(); 360 meets 0 at the seam, so the turn shows no jump.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        angle_ = value.toDouble();
        update();
    });
}

void ProgressButton::setWorking(bool working)
{
    if (working == working_)
        return;
    working_ = working;
    followTurn();
    update();
}

bool ProgressButton::isTurning() const
{
    return turn_->state() == QAbstractAnimation::Running;
}

void ProgressButton::followTurn()
{
    // A button set working before it is shown does not start here; showEvent() calls again once it
    // is visible. Hiding stops the turn, so an unseen spinner causes no repaints.
    if (working_ && isVisible() && !ui::ThemeMode::reduceMotion()) {
        if (!isTurning())
            turn_->start();
    } else {
        // angle_ keeps its last value, so the arc is still drawn, at rest, under reduced motion.
        turn_->stop();
    }
}

QRectF ProgressButton::spinnerBox() const
{
    if (!working_)
        return {};
    const QRectF capsule = frame();
    const double label = QFontMetricsF(labelFont()).horizontalAdvance(text());
    // Capsule 0 to 200 with a label of 80: the row is 12 + 6 + 80 = 98, so the spinner starts at
    // 51 and the label at 69. A label too long caps the row at the capsule's width, which puts the
    // spinner at its left edge.
    const double row = std::min(kSpinnerSize + kSpinnerSpacing + label, capsule.width());
    const double left = std::round(capsule.center().x() - row / 2);
    return {left, std::round(capsule.center().y() - kSpinnerSize / 2), kSpinnerSize, kSpinnerSize};
}

void ProgressButton::paintContent(QPainter &painter)
{
    if (!working_) {
        ui::PrimaryButton::paintContent(painter);
        return;
    }
    // The base paintContent() is skipped in this state, so the background has to be painted here.
    paintBackground(painter, shape());
    const QRectF spinner = spinnerBox();
    QPen pen(ui::Palette::surface.on(this), kSpinnerLine);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke straddles its path; pulling the ring in by half the line, 0.875, keeps it inside
    // the 12 box.
    const QRectF ring = spinner.adjusted(kSpinnerLine / 2, kSpinnerLine / 2, -kSpinnerLine / 2, -kSpinnerLine / 2);
    // Qt's angles run counter-clockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, int((90 - angle_) * 16), -kArcDegrees * 16);

    const QFont font = labelFont();
    const QRectF capsule = frame();
    const QRectF box(spinner.right() + kSpinnerSpacing, capsule.top(),
                     std::max(0.0, capsule.right() - spinner.right() - kSpinnerSpacing), capsule.height());
    painter.setFont(font);
    painter.setPen(labelColor());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, box.width()));
}

void ProgressButton::showEvent(QShowEvent *event)
{
    ui::PrimaryButton::showEvent(event);
    followTurn();
}

void ProgressButton::hideEvent(QHideEvent *event)
{
    ui::PrimaryButton::hideEvent(event);
    followTurn();
}

} // namespace ravlo::account
