#pragma once

#include <QColor>
#include <QList>

#include <cstdint>
#include <span>

// Colours in the OKLab space, and the gradients between brand colours that are interpolated in
// it (so a blend from orange to blue passes through a clean violet, not through grey).
namespace ravlo::ui::OKLab {

struct Lab {
    double L = 0; // lightness
    double a = 0; // green-red axis
    double b = 0; // blue-yellow axis
};

// A 0xRRGGBB colour (the top byte is ignored) in OKLab.
Lab lab(std::uint32_t hex);

// The colours of a gradient through `hexes`: `perSegment` colours interpolated in OKLab for each
// adjacent pair (its start and perSegment − 1 inner points), then the last stop exactly, so
// (n − 1) · perSegment + 1 colours. One stop gives that stop; none gives none; perSegment 0 gives
// only the last stop. Components outside 0…1 are clamped.
QList<QColor> stops(std::span<const std::uint32_t> hexes, int perSegment);

} // namespace ravlo::ui::OKLab
