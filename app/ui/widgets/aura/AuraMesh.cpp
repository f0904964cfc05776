#include "AuraMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ravlo::ui::AuraMesh {
namespace {

// One moving coordinate: the swing is computed in double, rounded to float, then centred.
float swing(double a, double omega, double phase, double tau)
{
    return 0.5f + static_cast<float>(a * std::sin(omega * tau + phase));
}

// The weights of the three knots (values at 0, 1 and 2) for a parameter s in 0…2 on the
// Catmull-Rom curve through them: Hermite segments whose slope at the middle knot is half the
// difference of its neighbours and, at an end, the difference to the next knot. The weights sum
// to one, so a surface made with them passes through its points and keeps straight edges
// straight.
std::array<float, 3> knotWeights(double s)
{
    const bool second = s > 1.0;
    const double u = second ? s - 1.0 : s;
    const double u2 = u * u, u3 = u2 * u;
    const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    if (!second)
        return {float(h00 - h10 - 0.5 * h11), float(h01 + h10), float(0.5 * h11)};
    return {float(-0.5 * h10), float(h00 - h11), float(h01 + 0.5 * h10 + h11)};
}

// From linear light to an 8-bit sRGB value, through a table: the conversion runs for every
// pixel of every frame.
class GammaTable {
public:
    static constexpr int kSize = 4096;

    GammaTable()
    {
        for (int i = 0; i < kSize; ++i) {
            const double x = double(i) / (kSize - 1);
            const double c = x > 0.0031308 ? 1.055 * std::pow(x, 1.0 / 2.4) - 0.055 : 12.92 * x;
            table_[i] = static_cast<uchar>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
        }
    }

    uchar operator()(float linear) const
    {
        const float clamped = std::clamp(linear, 0.0f, 1.0f);
        return table_[static_cast<int>(clamped * (kSize - 1) + 0.5f)];
    }

private:
    std::array<uchar, kSize> table_{};
};

QRgb toPixel(float L, float a, float b)
{
    static const GammaTable gamma;
    const float l_ = L + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = L - 0.1055613458f * a - 0.0638541728f * b;
    const float s_ = L - 0.0894841775f * a - 1.2914855480f * b;
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const float red = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
    const float green = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
    const float blue = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
    return qRgb(gamma(red), gamma(green), gamma(blue));
}

// A vertex of the fine grid the surface is cut into: where it lies in pixels, and its colour.
struct Vertex {
    float x, y;
    float L, a, b;
};

// How many cells the surface is cut into along an axis of `pixels`: about one per three
// pixels, an even number so that the patch borders fall on cell borders.
int cellsAlong(int pixels)
{
    const int cells = std::clamp((pixels + 2) / 3, 4, 64);
    return cells + (cells & 1);
}

std::vector<Vertex> surfaceGrid(const Points &points, const Colors &colors, int cellsX, int cellsY, QSize pixels)
{
    std::vector<std::array<float, 3>> weightsX(cellsX + 1), weightsY(cellsY + 1);
    for (int i = 0; i <= cellsX; ++i)
        weightsX[i] = knotWeights(2.0 * i / cellsX);
    for (int j = 0; j <= cellsY; ++j)
        weightsY[j] = knotWeights(2.0 * j / cellsY);

    std::vector<Vertex> grid;
    grid.reserve(std::size_t(cellsX + 1) * (cellsY + 1));
    for (int j = 0; j <= cellsY; ++j) {
        for (int i = 0; i <= cellsX; ++i) {
            Vertex v{0, 0, 0, 0, 0};
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) {
                    const float w = weightsX[i][col] * weightsY[j][row];
                    const int k = row * 3 + col;
                    v.x += w * points[k].x;
                    v.y += w * points[k].y;
                    v.L += w * float(colors[k].L);
                    v.a += w * float(colors[k].a);
                    v.b += w * float(colors[k].b);
                }
            }
            v.x *= float(pixels.width());
            v.y *= float(pixels.height());
            grid.push_back(v);
        }
    }
    return grid;
}

// Fills the pixels whose centres lie in the triangle (edges included, so neighbouring triangles
// leave no gap), with the colour interpolated linearly between its corners.
void fillTriangle(QImage &image, const Vertex &p, const Vertex &q, const Vertex &r)
{
    const float area = (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
    if (std::abs(area) < 1e-12f)
        return;
    const float inverse = 1.0f / area;
    const float slack = -1e-4f;
    const int x0 = std::max(0, int(std::floor(std::min({p.x, q.x, r.x}) - 0.5f)));
    const int x1 = std::min(image.width() - 1, int(std::ceil(std::max({p.x, q.x, r.x}) - 0.5f)));
    const int y0 = std::max(0, int(std::floor(std::min({p.y, q.y, r.y}) - 0.5f)));
    const int y1 = std::min(image.height() - 1, int(std::ceil(std::max({p.y, q.y, r.y}) - 0.5f)));
    for (int y = y0; y <= y1; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float cy = float(y) + 0.5f;
        for (int x = x0; x <= x1; ++x) {
            const float cx = float(x) + 0.5f;
            const float wq = ((cx - p.x) * (r.y - p.y) - (r.x - p.x) * (cy - p.y)) * inverse;
            const float wr = ((q.x - p.x) * (cy - p.y) - (cx - p.x) * (q.y - p.y)) * inverse;
            const float wp = 1.0f - wq - wr;
            if (wp < slack || wq < slack || wr < slack)
                continue;
            line[x] =
                toPixel(wp * p.L + wq * q.L + wr * r.L, wp * p.a + wq * q.a + wr * r.a, wp * p.b + wq * q.b + wr * r.b);
        }
    }
}

} // namespace

double amplitude(double energy)
{
    return 0.1 + 0.12 * energy;
}

Points points(double tau, double energy)
{
    const double a = amplitude(energy);
    return {{
        {0.0f, 0.0f},
        {swing(a, 0.31, 0.0, tau), 0.0f},
        {1.0f, 0.0f},
        {0.0f, swing(a, 0.27, 1.3, tau)},
        {swing(a, 0.23, 2.1, tau), swing(a, 0.29, 3.7, tau)},
        {1.0f, swing(a, 0.21, 4.4, tau)},
        {0.0f, 1.0f},
        {swing(a, 0.33, 5.2, tau), 1.0f},
        {1.0f, 1.0f},
    }};
}

Colors colors(AuraMood mood)
{
    const QList<QColor> list = auraColors(mood);
    Colors out;
    for (int k = 0; k < 9; ++k)
        out[k] = OKLab::lab(list[k].rgb());
    return out;
}

void render(QImage &image, const Points &points, const Colors &colors)
{
    if (image.isNull())
        return;
    const QSize pixels = image.size();
    const int cellsX = cellsAlong(pixels.width()), cellsY = cellsAlong(pixels.height());
    const std::vector<Vertex> grid = surfaceGrid(points, colors, cellsX, cellsY, pixels);
    const int stride = cellsX + 1;
    for (int j = 0; j < cellsY; ++j) {
        for (int i = 0; i < cellsX; ++i) {
            const Vertex &v00 = grid[j * stride + i], &v10 = grid[j * stride + i + 1];
            const Vertex &v01 = grid[(j + 1) * stride + i], &v11 = grid[(j + 1) * stride + i + 1];
            fillTriangle(image, v00, v10, v11);
            fillTriangle(image, v00, v11, v01);
        }
    }
}

QImage picture(QSize pixels, AuraMood mood, double tau, double energy)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    render(image, points(tau, energy), colors(mood));
    return image;
}

} // namespace ravlo::ui::AuraMesh
