/*
 * Keeps two numbers: the target, `value_`, and the one on screen, `shown_`, which the animation
 * moves towards it through show(). The accessible name follows the target at once, while the drawn
 * text follows `shown_`.
 */
#include "WordCount.h"

#include "HomeTexts.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::shell {

WordCount::WordCount(QWidget *parent) : QWidget(parent), count_(new ui::MotionAnimation(ui::Motion::smooth, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(count_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { show(v.toDouble()); });
    setAccessibleName(shownText());
}

QFont WordCount::figureFont()
{
    return ui::uiFont(56, QFont::DemiBold, true, -1.5);
}

void WordCount::setValue(qint64 value, bool animated)
{
    // Setting the present target again leaves a running count alone, even when `animated` is
    // false.
    if (value == value_)
        return;
    value_ = value;
    // Stopped first, or a running count would go on overwriting the number shown below.
    count_->stop();
    setAccessibleName(home::wordCount(value_, locale_));
    updateGeometry();
    if (!animated) {
        show(double(value_));
        return;
    }
    // A count redirected midway goes on from the number on screen: at 40 on the way to 100, a new
    // value of 150 runs from 40 to 150.
    count_->setStartValue(shown_);
    count_->setEndValue(double(value_));
    count_->start();
}

void WordCount::setLocale(const QLocale &locale)
{
    locale_ = locale;
    setAccessibleName(home::wordCount(value_, locale_));
    updateGeometry();
    update();
}

QString WordCount::shownText() const
{
    return home::wordCount(std::llround(shown_), locale_);
}

void WordCount::show(double value)
{
    // Frames that round to the same number, such as 41.6 and 42.4, cause no repaint.
    const bool newText = std::llround(value) != std::llround(shown_);
    shown_ = value;
    if (newText)
        update();
}

QSize WordCount::sizeHint() const
{
    const QFontMetricsF metrics(figureFont());
    // As wide as the larger of the number shown and the one counted to, so the column does not
    // change width with every frame of a count.
    const double width =
        std::max(metrics.horizontalAdvance(shownText()), metrics.horizontalAdvance(home::wordCount(value_, locale_)));
    return {int(std::ceil(width)) + 2, int(std::ceil(metrics.height()))};
}

// Equal to the preferred size, so a layout does not squeeze the figure.
QSize WordCount::minimumSizeHint() const
{
    return sizeHint();
}

void WordCount::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = figureFont();
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), shownText());
}

} // namespace ravlo::shell
