#pragma once

#include <QImage>

// The fixed grain that dusts the aura: 160 × 160 grey pixels from a SplitMix64 generator, the
// same on every run, shown at 80 × 80 points (2 × 2 pixels per point).
namespace ravlo::ui::Grain {

inline constexpr int kPixels = 160;
inline constexpr int kPoints = 80;

// The grain image: RGBA bytes in that order (Format_RGBA8888_Premultiplied, 640 bytes a row, rows
// top to bottom), each pixel (g, g, g, 255) with g in 0…254, and a device pixel ratio of 2 so
// that it measures 80 × 80 points. Made on first use (GUI thread) and shared afterwards.
const QImage &image();

} // namespace ravlo::ui::Grain
