#pragma once

#include <ui/widgets/buttons/PillButton.h>

namespace ravlo::shell {

// The button of the dark floating panels (the learned-word toast's Undo): its label 12-point
// semibold in white, 12 points in from each end of a capsule 26 points high, filled with white
// at 16 % opacity, or 26 % while pressed. The capsule is the hit area; a press scales it to 0.96
// about its centre, and the fill and the scale follow the pressed state with Motion::snappy.
// It never takes the keyboard focus, so clicking it leaves the focus where the user is typing.
class DarkPillButton : public ui::PillButton {
    Q_OBJECT
public:
    explicit DarkPillButton(const QString &text, QWidget *parent = nullptr);

    static constexpr double kRestFill = 0.16;
    static constexpr double kPressedFill = 0.26;

protected:
    void paintBackground(QPainter &painter, const QPainterPath &capsule) override;
    QColor labelColor() const override;
};

} // namespace ravlo::shell
