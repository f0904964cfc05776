#pragma once

#include <QImage>

namespace ravlo::ui {

// The one rule from a blur radius (the figure the views give for blurs, shadows and glows, in
// points) to the Gaussian's standard deviation: half the radius.
inline constexpr double blurSigma(double radius)
{
    return radius > 0 ? radius / 2.0 : 0.0;
}

// How far a blur of `radius` spreads beyond the shape it blurs (three standard deviations).
inline constexpr double blurReach(double radius)
{
    return 3.0 * blurSigma(radius);
}

// `image` (made premultiplied ARGB32 if it is not) blurred with a Gaussian of the given sigma in
// pixels, approximated by three box blurs in each direction. Edges fade into transparency.
QImage blurred(const QImage &image, double sigmaPixels);

} // namespace ravlo::ui
