#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace ravlo::ui {

// A widget that only decorates: a shape (in the widget's coordinates) drawn in a colour with a
// blur radius, placed by the caller behind a floating panel and sized to leave room for the
// blur. Clicks and hovering pass through it to what lies below, and assistive technology is told
// it is invisible, with no role, so screen readers skip it. SoftGlow and OutsideShadow are the
// two kinds.
class ShapeDecoration : public QWidget {
    Q_OBJECT
public:
    void setShape(const QPainterPath &shape);
    const QPainterPath &shape() const { return shape_; }
    void setColor(const QColor &color);
    QColor color() const { return color_; }
    // Points.
    void setRadius(double radius);
    double radius() const { return radius_; }

protected:
    explicit ShapeDecoration(QWidget *parent);

private:
    QPainterPath shape_;
    QColor color_;
    double radius_ = 0;
};

} // namespace ravlo::ui
