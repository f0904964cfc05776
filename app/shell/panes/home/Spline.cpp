#include "Spline.h"

#include <cmath>

namespace ravlo::shell::spline {
namespace {

constexpr double kEpsilon = 1e-12;

// |b − a|^alpha: the centripetal knot distance between two points.
double knot(QPointF a, QPointF b)
{
    const QPointF d = b - a;
    return std::pow(d.x() * d.x() + d.y() * d.y(), kAlpha / 2);
}

} // namespace

// With the knot distances d01, d12, d23 of the four points around the segment p1 → p2 (Yuksel,
// Schaefer and Keyser's Bézier form of the Catmull–Rom spline):
//   c1 = (d01² p2 − d12² p0 + (2 d01² + 3 d01 d12 + d12²) p1) ÷ (3 d01 (d01 + d12))
//   c2 = (d23² p1 − d12² p3 + (2 d23² + 3 d23 d12 + d12²) p2) ÷ (3 d23 (d23 + d12))
// and c1 = p1 when d01 is 0, c2 = p2 when d23 is 0 (no point on that side).
std::vector<Segment> segments(const std::vector<QPointF> &points)
{
    std::vector<Segment> out;
    if (points.size() < 2)
        return out;
    out.reserve(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p0 = i > 0 ? points[i - 1] : p1;
        const QPointF p3 = i + 2 < points.size() ? points[i + 2] : p2;
        const double d01 = knot(p0, p1);
        const double d12 = knot(p1, p2);
        const double d23 = knot(p2, p3);

        QPointF c1 = p1;
        if (d01 > kEpsilon) {
            const double a = 2 * d01 * d01 + 3 * d01 * d12 + d12 * d12;
            const double n = 3 * d01 * (d01 + d12);
            c1 = (p1 * a - p0 * (d12 * d12) + p2 * (d01 * d01)) / n;
        }
        QPointF c2 = p2;
        if (d23 > kEpsilon) {
            const double b = 2 * d23 * d23 + 3 * d23 * d12 + d12 * d12;
            const double m = 3 * d23 * (d23 + d12);
            c2 = (p2 * b + p1 * (d23 * d23) - p3 * (d12 * d12)) / m;
        }
        out.push_back({p1, c1, c2, p2});
    }
    return out;
}

QPainterPath path(const std::vector<QPointF> &points)
{
    QPainterPath curve;
    if (points.empty())
        return curve;
    curve.moveTo(points.front());
    for (const Segment &segment : segments(points))
        curve.cubicTo(segment.control1, segment.control2, segment.to);
    return curve;
}

} // namespace ravlo::shell::spline
