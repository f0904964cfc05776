#pragma once

#include "PillButton.h"

namespace ravlo::ui {

// The strong button: its label in Palette::inverse on a capsule of Palette::ink; 13-point
// semibold, inset 16, 32 high, or 15-point, inset 26, 46 high when large. A press scales it to
// 0.97; disabled, it looks the same (it only ignores clicks).
class InkButton : public PillButton {
    Q_OBJECT
public:
    explicit InkButton(const QString &text = {}, bool large = false, QWidget *parent = nullptr);

    bool isLarge() const { return large_; }
    void setLarge(bool large);

protected:
    void paintBackground(QPainter &painter, const QPainterPath &capsule) override;
    QColor labelColor() const override;

private:
    bool large_ = false;
};

} // namespace ravlo::ui
