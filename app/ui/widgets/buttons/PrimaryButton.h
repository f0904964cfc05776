#pragma once

#include "PillButton.h"

namespace ravlo::ui {

// The full-width call of a form: a label in Palette::inverse on a capsule of Palette::ink
// `height` points high that takes all the width a layout offers (its size policy is Expanding).
// From a height of 44 the label is 15-point semibold with an inset of 26, below it 13-point with
// 18. Disabled, the capsule's fill drops to opacity 0.35. A press scales it to 0.98.
class PrimaryButton : public PillButton {
    Q_OBJECT
public:
    PrimaryButton(const QString &text, double height, QWidget *parent = nullptr);

    void setHeight(double height);

protected:
    void paintBackground(QPainter &painter, const QPainterPath &capsule) override;
    QColor labelColor() const override;
};

} // namespace ravlo::ui
