#pragma once

#include <QPainterPath>

class QPainter;
class QWidget;

namespace ravlo::ui {

// The surface a floating panel's content sits on (the HUD pill, the learned-word toast, the
// live-preview bubble), drawn in a shape with its own fills: behind the content a solid fill
// and a sheen from the top edge fading out by the centre, over the content a 0.5-point border
// inside the shape. A night surface always takes the dark version; otherwise the appearance of
// the widget drawing it decides.
//
// A view paints paintBehind(), then its content, then paintOver(), in its own coordinates.
class GlassSurface {
public:
    explicit GlassSurface(QPainterPath shape, bool night = false, bool interactive = false);

    const QPainterPath &shape() const { return shape_; }
    bool night() const { return night_; }
    // A glass that reacts to the pointer, where the desktop offers such a material. Ours is
    // drawn with plain fills, so this changes nothing.
    bool interactive() const { return interactive_; }

    // Whether the dark version is drawn on behalf of `drawer`.
    bool isDark(const QWidget *drawer) const;

    void paintBehind(QPainter &painter, const QWidget *drawer) const;
    void paintOver(QPainter &painter, const QWidget *drawer) const;

    static constexpr double kBorderWidth = 0.5; // points

private:
    QPainterPath shape_;
    bool night_;
    bool interactive_;
};

} // namespace ravlo::ui
