#pragma once

#include "WeeklySeries.h"

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

namespace ravlo::shell {

// The weekly fix rates drawn as a line that falls as the user fixes fewer words: the area under
// a smooth curve through one point per known week, the curve, and a dot on every point, all in
// ember. It fills the size its host gives it (the host sets the height; chartRect() is where the
// points lie) and draws nothing with fewer than two points. For accessibility it is one element labelled with every
// week's figure.
class FallingLine : public QWidget {
    Q_OBJECT
public:
    explicit FallingLine(WeeklySeries values = {}, QWidget *parent = nullptr);

    const WeeklySeries &values() const { return values_; }
    void setValues(WeeklySeries values);

    // One point per known figure in `size` (points, top-left origin): x = W × i ÷ (n − 1) by the
    // figure's index i among all n elements (gaps keep their place); y scaled between 8 from the
    // top (for 1.05 × the highest figure) and 4 from the bottom (for half the lowest), so higher
    // figures sit higher. With every known figure at most 0 the points lie flat at H − 4. Fewer
    // than two elements give no points.
    static std::vector<QPointF> points(const WeeklySeries &values, QSizeF size);
    // The smooth open path through `points`: from each point to the next a cubic curve whose
    // control points lie half the horizontal distance along, level with each end (horizontal
    // tangents at every point). No points give an empty path, one point a path of its start.
    static QPainterPath line(const std::vector<QPointF> &points);
    // "Words you fix per hundred, week by week: 4.2, not enough words, 2.5".
    static QString accessibleLabel(const WeeklySeries &values);

    static constexpr double kLineWidth = 2.5; // points
    static constexpr double kDotDiameter = 6; // points
    // The chart: the widget less half a dot on the left and right, so that the dots of the first
    // and last weeks, centred on the chart's edges, are drawn whole.
    QRectF chartRect() const;
    static constexpr double kOverhang = kDotDiameter / 2;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WeeklySeries values_;
};

} // namespace ravlo::shell
