/*
 * Blurs an image with three box blurs in each direction, at a cost per pixel that does not grow
 * with sigma. For each width from boxesFor(), blurred() has boxLine() filter the rows into a
 * scratch buffer and then the columns back, so every round ends with its result in the image.
 */
#include "Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ravlo::ui {
namespace {

// Box widths whose three passes approximate a Gaussian of sigma (the usual construction).
std::array<int, 3> boxesFor(double sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    // Widths stay odd so that each box has a middle pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // The first m boxes take the smaller width, to bring the summed variance near sigma squared.
    // Sigma 3 gives ideal 6.08, lower 5, upper 7 and m = round(1.5) = 2: widths 5, 5, 7.
    const double m =
        std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[std::size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// One running-sum box blur of radius r over `count` pixels, read `in` apart from src and written
// `out` apart into dst, four 8-bit channels.
void boxLine(const quint32 *src, int in, quint32 *dst, int out, int count, int r)
{
    if (r <= 0) {
        for (int i = 0; i < count; ++i)
            dst[i * out] = src[i * in];
        return;
    }
    const int window = 2 * r + 1;
    std::array<int, 4> sum{};
    auto add = [&](int index, int sign) {
        if (index < 0 || index >= count)
            return; // outside is transparent
        const quint32 p = src[index * in];
        sum[0] += sign * int(p >> 24);
        sum[1] += sign * int((p >> 16) & 0xFF);
        sum[2] += sign * int((p >> 8) & 0xFF);
        sum[3] += sign * int(p & 0xFF);
    };
    for (int i = -r; i <= r; ++i)
        add(i, 1);
    for (int i = 0; i < count; ++i) {
        // Half a window is added to round to nearest. A sum is at most 255 × window, so no channel
        // spills into its neighbour.
        const quint32 a = quint32((sum[0] + window / 2) / window);
        const quint32 rr = quint32((sum[1] + window / 2) / window);
        const quint32 g = quint32((sum[2] + window / 2) / window);
        const quint32 b = quint32((sum[3] + window / 2) / window);
        dst[i * out] = (a << 24) | (rr << 16) | (g << 8) | b;
        add(i + r + 1, 1);
        // This reads src behind the pixel just written, so src and dst must not overlap.
        add(i - r, -1);
    }
}

} // namespace

QImage blurred(const QImage &image, double sigma)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || out.isNull())
        return out;
    const int w = out.width(), h = out.height();
    std::vector<quint32> scratch(std::size_t(w) * std::size_t(h));
    // bits() detaches, so the caller's image keeps its pixels even if the conversion shared them.
    auto *pixels = reinterpret_cast<quint32 *>(out.bits());
    const int stridePixels = int(out.bytesPerLine() / 4);
    for (int box : boxesFor(sigma)) {
        const int r = (box - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxLine(pixels + y * stridePixels, 1, scratch.data() + std::size_t(y) * std::size_t(w), 1, w, r);
        for (int x = 0; x < w; ++x)
            boxLine(scratch.data() + x, w, pixels + x, stridePixels, h, r);
    }
    return out;
}

} // namespace ravlo::ui
