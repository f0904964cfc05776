/*
 * Converts sRGB colours to OKLab and back so that gradients can be blended there. Stops are
 * decoded to linear light and mapped to OKLab, mixed component by component, then taken back
 * through the inverse steps and clamped to the range QColor accepts. The last stop skips the round
 * trip and keeps its exact bytes.
 */
#include "OKLab.h"

#include <algorithm>
#include <cmath>

namespace ravlo::ui::OKLab {
namespace {

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Negative input from out-of-gamut blends takes the linear branch, so pow never gets a negative
// base: -0.01 gives -0.1292, which clampUnit then turns into 0.
double toGamma(double x)
{
    return x > 0.0031308 ? 1.055 * std::pow(x, 1.0 / 2.4) - 0.055 : 12.92 * x;
}

double clampUnit(double v)
{
    if (v <= 0.0)
        return 0.0;
    return std::min(v, 1.0);
}

QColor exact(std::uint32_t hex)
{
    return QColor(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
}

QColor fromLab(const Lab &c)
{
    const double l_ = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
    const double m_ = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
    const double s_ = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
    // Cubing undoes the cube roots taken in lab().
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    return QColor::fromRgbF(float(clampUnit(toGamma(r))), float(clampUnit(toGamma(g))), float(clampUnit(toGamma(b))));
}

} // namespace

Lab lab(std::uint32_t hex)
{
    const double r = toLinear(double((hex >> 16) & 0xFF) / 255.0);
    const double g = toLinear(double((hex >> 8) & 0xFF) / 255.0);
    const double b = toLinear(double(hex & 0xFF) / 255.0);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QList<QColor> stops(std::span<const std::uint32_t> hexes, int perSegment)
{
    QList<QColor> out;
    if (hexes.empty())
        return out;
    // A negative count is treated as 0.
    const int p = std::max(perSegment, 0);
    for (std::size_t i = 0; i + 1 < hexes.size(); ++i) {
        const Lab from = lab(hexes[i]);
        const Lab to = lab(hexes[i + 1]);
        // t stops short of 1 because the next pair, or the final append, supplies the end colour:
        // with p = 8 it runs from 0 to 0.875.
        for (int k = 0; k < p; ++k) {
            const double t = double(k) / double(p);
            out.append(
                fromLab({from.L + (to.L - from.L) * t, from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t}));
        }
    }
    out.append(exact(hexes.back()));
    return out;
}

} // namespace ravlo::ui::OKLab
