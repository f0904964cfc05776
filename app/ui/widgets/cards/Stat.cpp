/*
 * Paints a value over its label and can roll the number in the value to a new one. setValue()
 * stores the target and the two parsed numbers, the animation feeds fractions to countTo(), and
 * countTo() hands each text in between to show(), which only repaints. The layout is asked again
 * at the start of a count, and at its end if the reserved text was not the final one.
 */
#include "Stat.h"

#include <ui/motion/MotionAnimation.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

constexpr double kValueLineSpacing = 2;

} // namespace

Stat::Stat(const QString &value, const QString &label, QWidget *parent)
    : QWidget(parent), value_(value), label_(label), shown_(value), widest_(value),
      count_(new MotionAnimation(Motion::smooth, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The count runs a fraction from 0 to 1, which countTo() turns into the number shown.
    count_->setStartValue(0.0);
    count_->setEndValue(1.0);
    connect(count_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { countTo(v.toDouble()); });
    connect(count_, &QAbstractAnimation::finished, this, [this] { countTo(1.0); });
    changed();
}

QFont Stat::valueFont()
{
    return uiFont(22, QFont::DemiBold, true);
}

QFont Stat::labelFont()
{
    return Typo::caption.font();
}

void Stat::setValue(const QString &value, bool animated, Curve curve)
{
    // Compared with the target, not with what is shown: asking again for the value being counted
    // to lets the running count go on.
    if (value == value_)
        return;
    count_->stop();
    // A count cut short goes on from the text on screen, so the figure does not jump back to the
    // older value first.
    const QString before = shown_;
    value_ = value;
    from_ = CountingNumber::parse(before);
    to_ = CountingNumber::parse(value);
    // Equal numbers leave nothing to roll, so a text that differs only around its number changes
    // at once.
    if (!animated || !from_ || !to_ || from_->value() == to_->value()) {
        countTo(1.0);
        changed();
        return;
    }
    const QFontMetricsF metrics(valueFont());
    widest_ = metrics.horizontalAdvance(before) > metrics.horizontalAdvance(value) ? before : value;
    changed();
    count_->setCurve(std::move(curve));
    count_->start();
}

void Stat::countTo(double fraction)
{
    // Clearing both numbers makes later ticks show value_ too, even if the curve falls back below
    // 1.
    if (fraction >= 1.0 || !from_ || !to_) {
        from_.reset();
        to_.reset();
        if (widest_ != value_) {
            widest_ = value_;
            updateGeometry();
        }
        show(value_);
        return;
    }
    // From 10 to 20 at a fraction of 0.25 this puts 12.5 into the new text.
    show(to_->withValue(from_->value() + (to_->value() - from_->value()) * fraction));
}

void Stat::setLabel(const QString &label)
{
    if (label == label_)
        return;
    label_ = label;
    changed();
}

void Stat::show(const QString &text)
{
    if (text == shown_)
        return;
    shown_ = text;
    update();
}

void Stat::changed()
{
    setAccessibleName(label_.isEmpty() ? value_ : value_ + QStringLiteral(", ") + label_);
    updateGeometry();
    update();
}

double Stat::valueBaseline() const
{
    return QFontMetricsF(valueFont()).ascent();
}

double Stat::labelBaseline() const
{
    return QFontMetricsF(valueFont()).height() + kValueLineSpacing + QFontMetricsF(labelFont()).ascent();
}

QSize Stat::sizeHint() const
{
    const QFontMetricsF value(valueFont()), label(labelFont());
    const double w = std::max(value.horizontalAdvance(widest_), label.horizontalAdvance(label_));
    return QSize(int(std::ceil(w)), int(std::ceil(value.height() + kValueLineSpacing + label.height())));
}

QSize Stat::minimumSizeHint() const
{
    // Both texts can be shortened, so only the height is required.
    return QSize(0, sizeHint().height());
}

void Stat::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont value = valueFont(), label = labelFont();
    painter.setFont(value);
    painter.setPen(Palette::ink.on(this));
    painter.drawText(QPointF(0, valueBaseline()), QFontMetricsF(value).elidedText(shown_, Qt::ElideRight, width()));
    painter.setFont(label);
    painter.setPen(Palette::ink3.on(this));
    painter.drawText(QPointF(0, labelBaseline()), QFontMetricsF(label).elidedText(label_, Qt::ElideRight, width()));
}

} // namespace ravlo::ui
