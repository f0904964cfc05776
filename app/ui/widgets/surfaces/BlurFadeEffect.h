#pragma once

#include <QGraphicsEffect>

namespace ravlo::ui {

// The entrance and exit of a view: its content drawn at opacity `progress`, moved down by
// (1 − progress) × distance points and, when blur is above 0, blurred with a radius of
// (1 − progress) × blur points (the blur rule of paint/Blur.h; the edges fade into transparency).
// Progress 1 draws the content exactly as it is; blur 0 or less does no blur work at any progress.
// Transitions animate progress between 0 (hidden) and 1 (shown).
//
// Give it to a child widget (QWidget::setGraphicsEffect): the content may then draw beyond the
// widget's rectangle, within its parent.
class BlurFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit BlurFadeEffect(QObject *parent = nullptr);
    // Distance and blur in points; positive distance = starts lower.
    BlurFadeEffect(double progress, double distance, double blur, QObject *parent = nullptr);

    double progress() const { return progress_; }
    // Clamped to 0…1.
    void setProgress(double progress);
    double distance() const { return distance_; }
    void setDistance(double points);
    double blur() const { return blur_; }
    void setBlur(double points);

    // What is drawn at the current progress: the blur radius (0 = no blur at all) and the
    // downward offset, in points.
    double blurRadius() const;
    double offset() const;

    // Every place the content can be drawn at any progress: moved by up to `distance` and spread
    // by the blur at progress 0.
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    // `pixmap` blurred with `sigmaPoints` (in the painter's untransformed points) drawn at `at`.
    static void drawBlurred(QPainter *painter, const QPixmap &pixmap, QPointF at, double sigmaPoints);

    double progress_ = 1.0;
    double distance_ = 0.0;
    double blur_ = 0.0;
};

} // namespace ravlo::ui
