#pragma once

#include "PillButton.h"

namespace ravlo::ui {

// The glowing call of the first-run setup: a white 15-point semibold label, inset 28, on the
// ember capsule (see EmberCapsule.h) `height` points high. The widget is larger than its capsule
// by the glow's room, as contents margins. A press scales it to 0.97; disabled, it looks the
// same (it only ignores clicks).
class AuroraButton : public PillButton {
    Q_OBJECT
public:
    AuroraButton(const QString &text, double height, QWidget *parent = nullptr);

    void setHeight(double height);

protected:
    void paintBackground(QPainter &painter, const QPainterPath &capsule) override;
    QColor labelColor() const override;
};

} // namespace ravlo::ui
