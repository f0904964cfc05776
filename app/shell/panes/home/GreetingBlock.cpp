/*
 * Paints two lines of text directly, a greeting that depends on the hour and a fixed line under
 * it. The greeting is worked out from the clock at each paint and not stored, so a new hour shows
 * only once something calls update(). Measuring and painting share the same fonts and spacing, and
 * must be changed together.
 */
#include "GreetingBlock.h"

#include "HomeTexts.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <clock/Clock.h>

#include <QFontMetricsF>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace ravlo::shell {

GreetingBlock::GreetingBlock(Clock &clock, QWidget *parent)
    : QWidget(parent), clock_(clock), zone_(QTimeZone::systemTimeZone())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(greeting());
}

QFont GreetingBlock::greetingFont()
{
    return ui::uiFont(30, QFont::DemiBold, false, -0.7);
}

void GreetingBlock::setTimeZone(const QTimeZone &zone)
{
    zone_ = zone;
    setAccessibleName(greeting());
    update();
}

QString GreetingBlock::greeting() const
{
    // The instant is passed on in UTC; the zone goes along separately to turn it into a local
    // hour.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch());
    return home::greeting(QDateTime::fromMSecsSinceEpoch(since.count(), QTimeZone::utc()), zone_);
}

QSize GreetingBlock::sizeHint() const
{
    const QFontMetricsF big(greetingFont());
    const QFontMetricsF small(ui::Typo::callout.font());
    // Measured from one fixed greeting rather than the current one, so the hint stays the same
    // through the day.
    const double width =
        std::max(big.horizontalAdvance(QStringLiteral("Good afternoon")), small.horizontalAdvance(home::kGreetingLine));
    return {int(std::ceil(width)) + 2, int(std::ceil(big.height() + kSpacing + small.height()))};
}

QSize GreetingBlock::minimumSizeHint() const
{
    // A zero width lets a layout squeeze the block; painting then elides both lines.
    return {0, sizeHint().height()};
}

void GreetingBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont big = greetingFont();
    const QFontMetricsF bigMetrics(big);
    painter.setFont(big);
    painter.setPen(ui::Palette::ink.on(this));
    // drawText() takes the baseline, so the ascent is added to keep the line's top at 0.
    painter.drawText(QPointF(0, bigMetrics.ascent()), bigMetrics.elidedText(greeting(), Qt::ElideRight, width()));

    const QFont small = ui::Typo::callout.font();
    const QFontMetricsF smallMetrics(small);
    painter.setFont(small);
    painter.setPen(ui::Palette::ink2.on(this));
    painter.drawText(QPointF(0, bigMetrics.height() + kSpacing + smallMetrics.ascent()),
                     smallMetrics.elidedText(home::kGreetingLine, Qt::ElideRight, width()));
}

} // namespace ravlo::shell
