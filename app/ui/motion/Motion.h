#pragma once

#include "Curve.h"

// The named animations: springs and easings by role. Views take every animation from here.
namespace ravlo::ui::Motion {

inline constexpr Spring snappy{0.26, 0.85};
inline constexpr Spring smooth{0.45, 1.0};
inline constexpr Spring morph{0.42, 0.84};
inline constexpr Spring lively{0.55, 0.78};
// Ease in and out over 1.2 s.
inline Curve drift()
{
    return Curve::easeInOut(1.2);
}
// Ease out over 0.16 s.
inline Curve pane()
{
    return Curve::easeOut(0.16);
}

} // namespace ravlo::ui::Motion
