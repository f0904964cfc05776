#pragma once

#include <QGraphicsEffect>
#include <QPointF>

namespace ravlo::ui {

// How a part of a view comes into view: at progress 0 it is drawn scaled by `fromScale` about
// the anchor, moved `fromOffset` points down, blurred with a radius of `fromBlur` points and at
// `fromOpacity`; at progress 1 exactly as it is. All four move in step with the progress, which a
// spring may carry past 1 (the scale and offset then pass their rest a little; the blur stays
// at 0 and the opacity at 1). The HUD pill's arrival is (0.86, 6, 0.4, 6) about its bottom
// centre, its done mark's entrance (0.00001, 0, 0, 0) about its centre, the learned-word
// toast's appearance (0.86, 6, 0, 0).
//
// The content is drawn once into a pixmap that is transformed as a whole. Give it to a child
// widget; its owner disables it once the part has come to rest.
class ScaleFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    ScaleFadeEffect(double fromScale, double fromBlur, double fromOpacity, double fromOffset,
                    QObject *parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double progress);
    // The point that keeps its place while the content scales, in the widget's coordinates.
    QPointF anchor() const { return anchor_; }
    void setAnchor(QPointF anchor);

    // What is drawn at the current progress.
    double scale() const;
    double blurRadius() const; // points; 0: no blur work at all
    double opacity() const;
    double offset() const; // points down

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    double fromScale_;
    double fromBlur_;
    double fromOpacity_;
    double fromOffset_;
    double progress_ = 1.0;
    QPointF anchor_;
};

} // namespace ravlo::ui
