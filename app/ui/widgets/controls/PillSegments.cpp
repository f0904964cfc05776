/*
 * Lays out one SegmentButton per option in a fixed row and paints the track and the chosen capsule
 * behind them. A click goes out as selectionRequested(); only setSelection() changes what is
 * shown, by recolouring the buttons and passing the first match to moveChosen(). That either
 * places the capsule at once or runs slide_, whose frames arrive in chosen_, the rectangle that
 * paintEvent() draws.
 */
#include "PillSegments.h"

#include "SegmentButton.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>

#include <QPainter>

namespace ravlo::ui {
namespace {

constexpr int kSegmentInset = 2;
constexpr int kSegmentGap = 2;
constexpr int kPillHeight = 32;

} // namespace

PillSegments::PillSegments(QList<PillSegment> options, bool dark, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), dark_(dark), slide_(new MotionAnimation(Motion::snappy, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &frame) {
        chosen_ = frame.toRectF();
        update();
    });
    // The buttons must exist before the resize, since sizeHint() adds up their widths.
    addSegments();
    resize(sizeHint());
    setSelection(QVariant());
}

void PillSegments::addSegments()
{
    // Widths 50, 60 and 70 start at x 2, 54 and 116; the last ends at 186, and the closing inset
    // gives the 188 that sizeHint() returns.
    int x = kSegmentInset;
    for (const PillSegment &option : std::as_const(options_)) {
        auto *segment = new SegmentButton(option.label, dark_, this);
        segment->setGeometry(QRect(QPoint(x, kSegmentInset), segment->sizeHint()));
        x += segment->width() + kSegmentGap;
        const QVariant value = option.value;
        connect(segment, &QAbstractButton::clicked, this, [this, value] { requestSelection(value); });
        segments_.append(segment);
    }
}

void PillSegments::setSelection(const QVariant &value, bool animate)
{
    // An owner that answers selectionRequested() directly arrives here with requesting_ still set,
    // so the change slides without being asked to; an answer that comes later does not.
    animate = animate || requesting_;
    selection_ = value;
    int first = -1;
    for (int i = 0; i < segments_.size(); ++i) {
        // An invalid value means no selection, so it matches nothing, not even an option whose own
        // value is invalid.
        const bool selected = value.isValid() && options_[i].value == value;
        segments_[i]->setSelected(selected, animate);
        if (selected && first < 0)
            first = i;
    }
    moveChosen(first, animate);
}

void PillSegments::moveChosen(int index, bool animate)
{
    if (index < 0) {
        slide_->stop();
        chosen_.reset();
        update();
        return;
    }
    const QRectF target = segmentFrame(index);
    const bool sliding = slide_->state() == QAbstractAnimation::Running;
    // While a slide runs, chosen_ is only a frame along the way, so the slide's end is what must
    // be compared. Otherwise setting the same value again would restart the slide.
    if (sliding ? slide_->endValue().toRectF() == target : chosen_ == target)
        return; // already there, or on its way
    // Stopped before chosen_ is written, or a later frame of the old slide would overwrite the new
    // place.
    slide_->stop();
    // A slide starts from the frame drawn now, even halfway through an earlier one. With no
    // capsule showing there is nowhere to slide from, so it appears in place.
    if (animate && chosen_) {
        slide_->setStartValue(*chosen_);
        slide_->setEndValue(target);
        slide_->start();
    } else {
        chosen_ = target;
        update();
    }
}

void PillSegments::requestSelection(const QVariant &value)
{
    requesting_ = true;
    emit selectionRequested(value);
    requesting_ = false;
}

QSize PillSegments::sizeHint() const
{
    int width = 2 * kSegmentInset;
    for (const SegmentButton *segment : segments_)
        width += segment->sizeHint().width();
    if (!segments_.isEmpty())
        width += kSegmentGap * int(segments_.size() - 1);
    return {width, kPillHeight};
}

QRectF PillSegments::segmentFrame(int index) const
{
    return QRectF(segments_.at(index)->geometry());
}

std::optional<QRectF> PillSegments::chosenFrame() const
{
    return chosen_;
}

void PillSegments::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule(QRectF(rect())), dark_ ? rgb(0xFFFFFF, 0.12) : Palette::well.on(this));
    if (!chosen_)
        return;
    const QPainterPath chosen = capsule(*chosen_);
    drawShadow(painter, chosen, rgb(0x000000, 0.1), 3, QPointF(0, 1));
    painter.fillPath(chosen, dark_ ? rgb(0xFFFFFF) : Palette::surface.on(this));
}

} // namespace ravlo::ui
