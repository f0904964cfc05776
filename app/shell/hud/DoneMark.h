#pragma once

#include <QWidget>

namespace ravlo::ui {
class AuraOrb;
}

namespace ravlo::shell {

// The HUD's done mark: the aura orb in the calm mood, level 0, 22 points, with the symbol
// "checkmark" over it (10 points, heavy, white). The widget is larger than the orb's 28-point
// frame so that the orb's halo has room: the mark is centred in it (markCenter()). Hidden from
// assistive technology.
class DoneMark : public QWidget {
    Q_OBJECT
public:
    explicit DoneMark(QWidget *parent = nullptr);

    ui::AuraOrb *orb() const { return orb_; }
    QPointF markCenter() const { return QRectF(rect()).center(); }

    QSize sizeHint() const override { return {kSide, kSide}; }

    static constexpr int kSide = 72;
    static constexpr int kFrame = 28;
    static constexpr double kOrbSize = 22;
    static constexpr double kCheckSize = 10;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ui::AuraOrb *orb_;
    QWidget *check_;
};

} // namespace ravlo::shell
