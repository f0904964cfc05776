#pragma once

#include "PillButton.h"

namespace ravlo::ui {

// The quiet button: a 13-point semibold label in Palette::ink (Palette::danger when
// destructive), inset 14, on a 30-point capsule of Palette::well that turns Palette::hairline
// under the pointer. Hover and press (scale 0.97) move with Motion::snappy. Disabled, it looks
// the same (it only ignores clicks). CapsuleButton builds on it.
class TonalButton : public PillButton {
    Q_OBJECT
public:
    explicit TonalButton(const QString &text = {}, bool destructive = false, QWidget *parent = nullptr);

    bool isDestructive() const { return destructive_; }
    void setDestructive(bool destructive);

protected:
    void paintBackground(QPainter &painter, const QPainterPath &capsule) override;
    QColor labelColor() const override;

private:
    bool destructive_ = false;
};

} // namespace ravlo::ui
