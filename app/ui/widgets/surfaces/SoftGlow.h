#pragma once

#include "ShapeDecoration.h"

namespace ravlo::ui {

// A coloured glow behind a floating panel: the shape filled with the colour and blurred with the
// radius, fading out at its edges.
class SoftGlow : public ShapeDecoration {
    Q_OBJECT
public:
    explicit SoftGlow(QWidget *parent = nullptr) : ShapeDecoration(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::ui
