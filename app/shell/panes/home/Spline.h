#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

// The smoothing of the learning curve: a centripetal Catmull–Rom spline (alpha 0.5) through the
// points, as one cubic Bézier segment between each two neighbours. Centripetal knots keep the
// curve from looping or overshooting where the points bunch up, so a falling series of fix
// rates never draws a bump above its highest week.
namespace ravlo::shell::spline {

inline constexpr double kAlpha = 0.5;

// The Bézier control points of one segment from `p1` to `p2`.
struct Segment {
    QPointF from;
    QPointF control1;
    QPointF control2;
    QPointF to;

    friend bool operator==(const Segment &, const Segment &) = default;
};

// One segment per pair of neighbours (none for fewer than two points). A segment's tangents
// come from the points on both sides of it; at the two ends, where a side has no point, its
// control point is the end point itself, so the curve leaves the first point and reaches the
// last one without a made-up slope. Two points give a straight segment. Points that coincide
// with a neighbour leave that side's control point on the segment's end.
std::vector<Segment> segments(const std::vector<QPointF> &points);

// The open path of the segments, starting at the first point (empty for no points, a lone
// start for one).
QPainterPath path(const std::vector<QPointF> &points);

} // namespace ravlo::shell::spline
