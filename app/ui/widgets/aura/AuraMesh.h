#pragma once

#include <ui/tokens/AuraMood.h>
#include <ui/tokens/OKLab.h>

#include <QImage>

#include <array>

// The aura's picture: the mood's nine colours on a 3 × 3 mesh whose inner points drift, blended
// smoothly in OKLab. The mesh is a bicubic surface through its nine points (Catmull-Rom in each
// direction: it passes through every point with matching slopes across the middle lines), both
// for where a point of the surface lies and for its colour, so the picture has no creases where
// the four patches meet. It is rendered on the CPU into a small image that the views scale up
// smoothly: the picture holds no detail finer than its patches, so a few pixels per patch give
// the same picture at a fraction of the cost.
namespace ravlo::ui::AuraMesh {

// A point in unit coordinates: x to the right, y downward, 0…1 across the picture.
struct Point {
    float x = 0;
    float y = 0;
};
using Points = std::array<Point, 9>; // reading order: top row left to right, then down
using Colors = std::array<OKLab::Lab, 9>;

// How far the moving points swing from the middle: 0.1 + 0.12 × energy.
double amplitude(double energy);

// The nine points at scaled time `tau` (seconds × speed). Corners stay put, the edge midpoints
// slide along their edges and the centre wanders; each moving coordinate is
// 0.5 + A · sin(ω·τ + φ), the product taken in double and rounded to float before 0.5 is added.
Points points(double tau, double energy);

// The mood's nine colours in OKLab, in grid order.
Colors colors(AuraMood mood);

// Fills every pixel of `image` (Format_ARGB32_Premultiplied, opaque) with the mesh.
void render(QImage &image, const Points &points, const Colors &colors);

// A new opaque image of `pixels` holding the mesh of `mood` at `tau` and `energy`.
QImage picture(QSize pixels, AuraMood mood, double tau, double energy);

} // namespace ravlo::ui::AuraMesh
