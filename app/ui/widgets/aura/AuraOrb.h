#pragma once

#include <ui/tokens/AuraMood.h>

#include <QPointer>
#include <QWidget>

#include <optional>

namespace ravlo::ui {

class AuraOrbCanvas;
class AuraLayers;
class AuraTicker;

// The aura orb: a circle of `orbSize` points that breathes, turns and swells with the voice
// level. Three layers, centred:
//  - the halo, an elliptical glow of the mood's tint (0.55 → 0.14 → 0) 2.3 × the size across,
//    scaled by 1 + 0.05·b + 0.32·level, where b is the breath (up over 4 s, down over 6 s);
//  - the body, the aura field of the mood (energy max(level, 0.3), speed 1.6, no grain) turned
//    14° a second, cut to the circle and scaled by 1 + 0.08·level; a new mood cross-fades in it;
//  - the highlight, white 0.55 → 0 from 36 % across and 28 % down, out to 0.42 of the size.
//
// Placing it: the widget is the orb's frame, `orbSize` square (its size hint; a larger widget
// draws the orb centred), so layouts place a size-point orb. The halo, and the body when the
// level swells it, reach beyond that frame, which a widget cannot paint outside of; so the orb
// is drawn into a larger area: a sibling widget (AuraOrbCanvas) that the orb keeps right under
// itself in its parent, centred on it, as large as the halo gets for levels up to 1 (larger
// levels grow it), transparent to the mouse and shown and hidden with the orb. The orb widget
// itself then paints nothing. The parent's edges clip the halo, as a window's edges would. An
// orb without a parent widget draws itself within its own frame.
//
// It animates at up to 30 frames a second under the same rules as AuraField (AuraTicker); its
// time is frozenAt, else the interface clock's wall time since 1 January 2001. Frozen, it never
// starts a timer.
class AuraOrb : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFrameRate = 30;

    explicit AuraOrb(QWidget *parent = nullptr);
    ~AuraOrb() override;

    AuraMood mood() const;
    void setMood(AuraMood mood);
    double level() const { return level_; }
    void setLevel(double level);
    double orbSize() const { return size_; }
    void setOrbSize(double points);
    std::optional<double> frozenAt() const { return frozenAt_; }
    void setFrozenAt(std::optional<double> seconds);
    // The opacity the whole orb is drawn at, as one picture of its three layers: 0 to 1
    // (clamped), 1 at first.
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

    bool isAnimating() const;
    long long frameCount() const;

    QSize sizeHint() const override;

    // The breath at time t (seconds): rises from 0 to 1 over the first 4 s of every 10, falls
    // back over the other 6.
    static double breath(double t);
    // The halo's scale for breath `b` and `level`.
    static double haloScale(double b, double level);
    // The orb's frame in its own coordinates: `orbSize` square, centred.
    QRectF orbFrame() const;

    // Paints the whole orb, halo first, centred on `center` of the painter's coordinates.
    void paintOrb(QPainter &painter, QPointF center) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void frame();
    void followParent();
    void placeCanvas();
    double now() const;
    void paintLayers(QPainter &painter, QPointF center, double t) const;
    void paintHalo(QPainter &painter, QPointF center, double t) const;
    void paintBody(QPainter &painter, QPointF center, double t) const;
    void paintHighlight(QPainter &painter, QPointF center) const;

    AuraLayers *layers_;
    AuraTicker *ticker_;
    QPointer<AuraOrbCanvas> canvas_;
    double level_ = 0;
    double size_ = 38;
    std::optional<double> frozenAt_;
    double opacity_ = 1;
    bool drawn_ = false; // a picture has been painted (a new mood then cross-fades)
};

} // namespace ravlo::ui
