#include "GrainOverlay.h"

#include "Grain.h"

#include <QBrush>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <map>

namespace ravlo::ui {
namespace {

// The grain as a tile of device pixels for a device of `scale` pixels per point, taken from
// the grain's pixels without smoothing (each device pixel shows the grain pixel under its
// centre). A tile that matches the device lets the paint engine tile it with a plain copy
// instead of resampling every pixel of every frame. Made once per scale (GUI thread).
const QImage &tileFor(double scale)
{
    static std::map<int, QImage> tiles;
    const int key = int(std::lround(scale * 100));
    auto found = tiles.find(key);
    if (found != tiles.end())
        return found->second;
    const QImage &grain = Grain::image();
    const int side = std::max(1, int(std::lround(Grain::kPoints * scale)));
    const double step = double(Grain::kPixels) / side;
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        const int sy = std::min(Grain::kPixels - 1, int((y + 0.5) * step));
        for (int x = 0; x < side; ++x)
            tile.setPixel(x, y, grain.pixel(std::min(Grain::kPixels - 1, int((x + 0.5) * step)), sy));
    }
    return tiles.emplace(key, std::move(tile)).first->second;
}

} // namespace

void drawGrainOverlay(QPainter &painter, const QRectF &area, double opacity)
{
    if (opacity <= 0.0 || area.isEmpty())
        return;
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The tile is in device pixels: scaled back to points, it spans 80 × 80 of them.
    QBrush brush(tileFor(scale));
    QTransform transform;
    transform.translate(area.left(), area.top());
    transform.scale(1.0 / scale, 1.0 / scale);
    brush.setTransform(transform);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillRect(area, brush);
    painter.restore();
}

} // namespace ravlo::ui
