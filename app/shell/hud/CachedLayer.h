#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <functional>

class QPainter;

namespace ravlo::shell {

// A layer of a floating part that depends only on the part's size (its outside shadow, its
// glass, the glass's border), painted once into an image per size and then only drawn. The HUD
// repaints its pill with every voice level, and painting those again each frame (a blur cut
// around the shape, a border ring made by clipping paths) costs more than the rest of the
// frame. `draw` paints the layer for a part of `size` whose top-left corner is the origin,
// within `reach` points around it; the layer is drawn with that corner at `at`. A new size or
// device pixel ratio paints it again. GUI thread only.
class CachedLayer {
public:
    void paint(QPainter &painter, QSizeF size, QPointF at, double reach, const std::function<void(QPainter &)> &draw);

    // How many times the layer has been painted into its image (for tests).
    int renders() const { return renders_; }

private:
    QImage image_;
    QSizeF size_;
    qreal ratio_ = 0;
    double reach_ = 0;
    int renders_ = 0;
};

} // namespace ravlo::shell
