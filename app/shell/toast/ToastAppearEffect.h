#pragma once

#include <QGraphicsEffect>
#include <QPointF>

namespace ravlo::shell {

// How a floating panel's content springs into view: at progress 0 it is drawn scaled by
// `fromScale` about the anchor, blurred with a radius of `fromBlur` points and fully
// transparent; at progress 1 exactly as it is. In between every one of the three moves in step
// with the progress, which a spring may carry past 1 (the scale then passes 1 a little, the blur
// stays at 0 and the opacity at 1).
//
// The content is drawn once into a pixmap and that is scaled, blurred and faded as a whole, so
// overlapping parts do not show through each other. Give it to a child widget; the view
// disables it once the content has come to rest, so a view at rest is drawn without it.
class ToastAppearEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    ToastAppearEffect(double fromScale, double fromBlur, QObject *parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double progress);
    // The point that keeps its place while the content scales, in the widget's coordinates.
    QPointF anchor() const { return anchor_; }
    void setAnchor(QPointF anchor);

    // What is drawn at the current progress.
    double scale() const;
    double blurRadius() const; // points; 0: no blur work at all
    double opacity() const;

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    double fromScale_;
    double fromBlur_;
    double progress_ = 0.0;
    QPointF anchor_;
};

} // namespace ravlo::shell
