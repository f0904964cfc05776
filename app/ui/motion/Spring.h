#pragma once

// A spring of mass 1 from response R (seconds) and damping fraction ζ: stiffness (2π/R)², damping
// 4πζ/R. It starts at rest at 0 and settles at 1; below ζ = 1 it overshoots.

namespace ravlo::ui {

struct Spring {
    double response = 0.5; // seconds
    double dampingFraction = 1.0;

    double stiffness() const;
    double damping() const;
    // Position at `seconds` after the start (0 at 0, towards 1 as time passes).
    double value(double seconds) const;
    // The time after which the position stays within 0.001 of 1.
    double settleSeconds() const;
};

} // namespace ravlo::ui
