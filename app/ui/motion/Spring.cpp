#include "Spring.h"

#include <cmath>
#include <numbers>

namespace ravlo::ui {
namespace {

constexpr double kSettled = 0.001;

} // namespace

double Spring::stiffness() const
{
    const double omega = 2.0 * std::numbers::pi / response;
    return omega * omega;
}

double Spring::damping() const
{
    return 4.0 * std::numbers::pi * dampingFraction / response;
}

// The displacement from 1 solves y'' + c·y' + k·y = 0 with y(0) = −1 and y'(0) = 0.
double Spring::value(double t) const
{
    if (t <= 0)
        return 0.0;
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    double y = 0;
    if (zeta < 1.0) {
        const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
        y = std::exp(-zeta * omega * t) * (-std::cos(omegaD * t) - (zeta * omega / omegaD) * std::sin(omegaD * t));
    } else if (zeta == 1.0) {
        y = -(1.0 + omega * t) * std::exp(-omega * t);
    } else {
        const double root = std::sqrt(zeta * zeta - 1.0);
        const double r1 = -omega * (zeta - root);
        const double r2 = -omega * (zeta + root);
        y = (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r1 - r2);
    }
    return 1.0 + y;
}

double Spring::settleSeconds() const
{
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    if (zeta < 1.0) {
        // The oscillation never leaves its envelope e^(−ζωt) / √(1 − ζ²).
        return std::log(1.0 / (kSettled * std::sqrt(1.0 - zeta * zeta))) / (zeta * omega);
    }
    // Without overshoot the approach is monotonic: the first time within the bound is the last.
    double t = 0;
    while (1.0 - value(t) > kSettled)
        t += 0.001;
    return t;
}

} // namespace ravlo::ui
