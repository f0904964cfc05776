/*
 * Checks the springs and easing curves of Motion against figures worked out apart from them. A
 * spring's value(t) is a closed form that starts at 0 and aims at 1, so the tests step the
 * differential equation numerically and compare the two, then look at overshoot and settling. The
 * curves are checked at their ends and at one point between. Times are in seconds.
 */
#include <ui/motion/Curve.h>
#include <ui/motion/Motion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ravlo::ui {
namespace {

// The spring's equation x'' = −k (x − 1) − c x' integrated with a small fixed step (RK4): the
// closed form must agree with it at every sampled time.
double integrate(const Spring &s, double until)
{
    const double k = s.stiffness(), c = s.damping();
    double x = 0, v = 0;
    const double h = 1e-5;
    auto acc = [&](double px, double pv) { return -k * (px - 1.0) - c * pv; };
    // Stopping half a step early keeps rounding built up in t from adding one step too many: 0.02
    // seconds takes 2000 steps.
    for (double t = 0; t < until - h / 2; t += h) {
        const double k1x = v, k1v = acc(x, v);
        const double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
        const double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
        const double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return x;
}

TEST(Spring, ParametersFromResponseAndDamping)
{
    const Spring s = Motion::snappy;
    // With response 0.26 the angular frequency is 2π / 0.26 ≈ 24.17, so the stiffness is about
    // 584; the damping is twice that frequency times 0.85, about 41.1.
    EXPECT_NEAR(s.stiffness(), std::pow(2 * std::numbers::pi / 0.26, 2), 1e-9);
    EXPECT_NEAR(s.damping(), 4 * std::numbers::pi * 0.85 / 0.26, 1e-9);
}

TEST(Spring, ClosedFormMatchesTheEquationForEveryKindOfDamping)
{
    // The last spring, with a damping fraction of 1.4, covers the overdamped form.
    const Spring springs[] = {Motion::snappy, Motion::smooth, Motion::morph, Motion::lively, Spring{0.3, 1.4}};
    for (const Spring &s : springs) {
        for (double t : {0.02, 0.08, 0.15, 0.3, 0.6}) {
            SCOPED_TRACE(::testing::Message() << "R " << s.response << " zeta " << s.dampingFraction << " t " << t);
            EXPECT_NEAR(s.value(t), integrate(s, t), 1e-6);
        }
    }
}

TEST(Spring, UnderdampedOvershootsAndEverySpringSettles)
{
    double peak = 0;
    for (double t = 0; t < 1; t += 0.001)
        peak = std::max(peak, Motion::lively.value(t));
    EXPECT_GT(peak, 1.0);
    for (double t = 0; t < 1; t += 0.001)
        EXPECT_LE(Motion::smooth.value(t), 1.0 + 1e-12); // critically damped: never past 1
    for (const Spring &s : {Motion::snappy, Motion::smooth, Spring{0.3, 1.4}}) {
        const double settle = s.settleSeconds();
        EXPECT_GT(settle, 0.0);
        // Sampled for two more seconds, since a spring that only crosses the band could swing out
        // of it again.
        for (double t = settle; t < settle + 2; t += 0.01)
            EXPECT_LT(std::abs(1.0 - s.value(t)), 0.001 + 1e-9);
    }
}

TEST(Curve, EasesRunFromZeroToExactlyOne)
{
    for (const Curve &c : {Motion::drift(), Motion::pane()}) {
        EXPECT_EQ(c.value(0), 0.0);
        EXPECT_EQ(c.value(c.durationSeconds()), 1.0);
        EXPECT_EQ(c.value(c.durationSeconds() + 5), 1.0);
    }
    EXPECT_DOUBLE_EQ(Motion::drift().durationSeconds(), 1.2);
    EXPECT_NEAR(Motion::drift().value(0.6), 0.5, 1e-3); // symmetric in and out
    EXPECT_GT(Motion::pane().value(0.08), 0.5);         // ease out: most of the way by half time
}

} // namespace
} // namespace ravlo::ui
