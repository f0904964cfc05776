/*
 * Draws one label whose colour is mixed from two ends by selectedness_, a motion value running
 * from 0 to 1. setSelected() moves that value, each change of it repaints, and labelColor() reads
 * it at paint time. The button holds no checked state and does not select itself on a click:
 * PillSegments listens to clicked() and calls setSelected().
 */
#include "SegmentButton.h"

#include "CapsuleHit.h"
#include <ui/paint/ColorMix.h>

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

constexpr double kButtonPadding = 12;
constexpr int kButtonHeight = 28;

// The dark variant's label colours, the same in both appearances.
constexpr ColorPair kDarkSelected{Rgb{0x18181B}};
constexpr ColorPair kDarkUnselected{Rgb{0xFFFFFF, 0.75f}};

QFont labelFont()
{
    return uiFont(12, QFont::DemiBold);
}

} // namespace

SegmentButton::SegmentButton(const QString &label, bool dark, QWidget *parent)
    : QAbstractButton(parent), label_(label), dark_(dark), selectedness_(new MotionValue(0.0, Motion::snappy, this))
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(selectedness_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void SegmentButton::setSelected(bool selected, bool animate)
{
    // isSelected() answers with the new state at once, while the colour may still be fading
    // towards it.
    selected_ = selected;
    if (animate)
        selectedness_->animateTo(selected ? 1.0 : 0.0);
    else
        selectedness_->setNow(selected ? 1.0 : 0.0);
    update();
}

QSize SegmentButton::sizeHint() const
{
    const double text = QFontMetricsF(labelFont()).size(Qt::TextSingleLine, label_).width();
    // Rounded up so the label is not cut: a text 40.3 wide needs 64.3 with its padding and gets
    // 65.
    return {int(std::ceil(text + 2 * kButtonPadding)), kButtonHeight};
}

QColor SegmentButton::labelColor() const
{
    const QColor unselected = (dark_ ? kDarkUnselected : Palette::ink2).on(this);
    const QColor selected = (dark_ ? kDarkSelected : Palette::ink).on(this);
    return mixColors(unselected, selected, selectedness_->value());
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    // Without Qt::TextShowMnemonic an ampersand in the label is drawn as written; sizeHint()
    // measures with the same single-line flag.
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, label_);
}

bool SegmentButton::hitButton(const QPoint &pos) const
{
    return capsuleContains(QRectF(rect()), pos);
}

} // namespace ravlo::ui
