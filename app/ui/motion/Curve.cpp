/*
 * Evaluates springs and Bézier easings through one variant: value() settles both ends of the
 * duration itself and asks the spring or the easing only for times strictly between them.
 */
#include "Curve.h"

#include <QPointF>

#include <algorithm>

namespace ravlo::ui {
namespace {

// The usual cubic Bézier easings: in-out (0.42, 0, 0.58, 1), out (0, 0, 0.58, 1) and in
// (0.42, 0, 1, 1).
QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

Curve::Curve(Spring spring) : shape_(spring)
{}

Curve Curve::easeInOut(double seconds)
{
    return Curve(Eased{bezier({0.42, 0}, {0.58, 1}), seconds});
}

Curve Curve::easeOut(double seconds)
{
    return Curve(Eased{bezier({0, 0}, {0.58, 1}), seconds});
}

Curve Curve::easeIn(double seconds)
{
    return Curve(Eased{bezier({0.42, 0}, {1, 1}), seconds});
}

double Curve::durationSeconds() const
{
    if (const Spring *s = std::get_if<Spring>(&shape_))
        return s->settleSeconds();
    return std::get<Eased>(shape_).seconds;
}

double Curve::value(double seconds) const
{
    const double duration = durationSeconds();
    // Tested before the start, so a curve of zero length gives 1 even at time 0 and the division
    // below never sees a zero duration. For a spring it also replaces the last remainder, up to
    // 0.001, by exactly 1.
    if (seconds >= duration)
        return 1.0;
    if (seconds <= 0)
        return 0.0;
    if (const Spring *s = std::get_if<Spring>(&shape_))
        return s->value(seconds);
    const Eased &e = std::get<Eased>(shape_);
    return e.easing.valueForProgress(std::clamp(seconds / e.seconds, 0.0, 1.0));
}

} // namespace ravlo::ui
