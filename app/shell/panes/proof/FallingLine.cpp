/*
 * Turns a weekly series into points, joins them with a smooth curve and paints area, stroke and
 * dots in that order. setValues stores the series, renews the accessible name and asks for a
 * repaint; paintEvent works the geometry out afresh from the stored series and the current size.
 * The static functions depend on their arguments alone, so the geometry and the label can be had
 * without painting.
 */
#include "FallingLine.h"

#include <ui/tokens/Palette.h>

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace ravlo::shell {

FallingLine::FallingLine(WeeklySeries values, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setValues(std::move(values));
}

void FallingLine::setValues(WeeklySeries values)
{
    values_ = std::move(values);
    setAccessibleName(accessibleLabel(values_));
    update();
}

std::vector<QPointF> FallingLine::points(const WeeklySeries &values, QSizeF size)
{
    const auto n = values.size();
    if (n < 2)
        return {};
    const double width = size.width();
    const double height = size.height();
    // The early return above guarantees n >= 2, so the division by n - 1 is never by zero.
    const auto xAt = [&](std::size_t i) { return width * double(i) / double(n - 1); };

    std::optional<double> hi;
    std::optional<double> lo;
    for (const std::optional<double> &value : values) {
        if (!value)
            continue;
        hi = hi ? std::max(*hi, *value) : *value;
        lo = lo ? std::min(*lo, *value) : *value;
    }
    std::vector<QPointF> points;
    if (!hi || !(*hi > 0)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (values[i])
                points.emplace_back(xAt(i), height - 4);
        }
        return points;
    }
    // Starting at half the lowest figure keeps that figure off the bottom edge. For figures 4 and
    // 2 at height 96, floor is 1 and span 3.2, so 4 lands at y = 13.25 and 2 at 65.75. The lower
    // limit on span keeps the divisor away from zero when the figures are tiny.
    const double floor = *lo * 0.5;
    const double span = std::max(*hi * 1.05 - floor, 0.0001);
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i])
            points.emplace_back(xAt(i), (height - 12) * (1 - (*values[i] - floor) / span) + 8);
    }
    return points;
}

QPainterPath FallingLine::line(const std::vector<QPointF> &points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF from = points[i - 1];
        const QPointF to = points[i];
        const double half = (to.x() - from.x()) / 2;
        path.cubicTo(from + QPointF(half, 0), to - QPointF(half, 0), to);
    }
    return path;
}

QString FallingLine::accessibleLabel(const WeeklySeries &values)
{
    QStringList items;
    for (const std::optional<double> &value : values)
        items << (value ? QString::number(*value, 'f', 1) : QStringLiteral("not enough words"));
    return QStringLiteral("Words you fix per hundred, week by week: ") + items.join(QStringLiteral(", "));
}

QRectF FallingLine::chartRect() const
{
    return QRectF(rect()).adjusted(kOverhang, 0, -kOverhang, 0);
}

void FallingLine::paintEvent(QPaintEvent *)
{
    const QRectF chart = chartRect();
    if (chart.width() <= 0)
        return;
    const std::vector<QPointF> at = points(values_, chart.size());
    // Counts known figures rather than weeks: a series of one figure and one gap yields a single
    // point and paints nothing.
    if (at.size() < 2)
        return;
    QPainter painter(this);
    painter.translate(chart.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ember = ui::Palette::ember.on(this);
    const QPainterPath curve = line(at);

    QPainterPath area = curve;
    // The painter is shifted sideways by kOverhang but not down, so height() is still the widget's
    // bottom edge in these coordinates. The fade below relies on the same.
    area.lineTo(at.back().x(), height());
    area.lineTo(at.front().x(), height());
    area.closeSubpath();
    QLinearGradient fade(0, 0, 0, height());
    QColor top = ember;
    top.setAlphaF(0.28f);
    QColor bottom = ember;
    bottom.setAlphaF(0);
    fade.setColorAt(0, top);
    fade.setColorAt(1, bottom);
    painter.fillPath(area, fade);

    QColor stroke = ember;
    stroke.setAlphaF(0.8f);
    QPen pen(stroke, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(curve, pen);

    painter.setPen(Qt::NoPen);
    // The dots are opaque and come last, so they cover the translucent stroke beneath them.
    painter.setBrush(ember);
    for (const QPointF &point : at)
        painter.drawEllipse(point, kDotDiameter / 2, kDotDiameter / 2);
}

} // namespace ravlo::shell
