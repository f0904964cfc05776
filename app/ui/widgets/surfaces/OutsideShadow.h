#pragma once

#include "ShapeDecoration.h"

namespace ravlo::ui {

// The shadow of a translucent floating panel that exists only outside its shape, so the panel is
// not darkened through: the shadow the shape casts in the colour, blurred with the radius and
// moved `y` points down, with the shape's own area cut away (the inside stays fully transparent).
class OutsideShadow : public ShapeDecoration {
    Q_OBJECT
public:
    explicit OutsideShadow(QWidget *parent = nullptr) : ShapeDecoration(parent) {}

    void setY(double points);
    double y() const { return y_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double y_ = 0;
};

} // namespace ravlo::ui
