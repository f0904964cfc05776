#pragma once

#include <QAbstractButton>

namespace ravlo::ui {

class MotionValue;

// The on/off switch: a capsule track 38 × 22 with a thumb that sits at the leading end when off
// and at the trailing end when on.
//
// The switch is controlled: it shows the value its owner gives it with setOn() and holds none of
// its own. A click (or Space, or the accessibility toggle action) only asks, with
// toggleRequested(); the owner writes the value back with setOn(), or leaves it. A value written
// back while the request is being delivered slides the thumb along Motion::snappy; any other
// change is shown at once unless the owner asks for the slide.
//
// While held down the thumb widens from 18 to 23 (animated), still at its old end. The whole
// track is the hit area. A disabled switch hears no clicks; CalmSwitch adds the dimmed look.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on, bool animate = false);

    QSize sizeHint() const override;

    // What the switch draws now, in its own coordinates: the thumb's frame and how far it has come
    // from off (0) to on (1).
    QRectF thumbRect() const;
    double onness() const;

signals:
    // The user asks for `wanted` (the opposite of the value shown).
    void toggleRequested(bool wanted);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    // Draws the track and the thumb with `painter` (opacity and the like as the painter has them).
    void paintSwitch(QPainter &painter) const;

private:
    void requestToggle();

    bool on_ = false;
    bool requesting_ = false; // toggleRequested() is being delivered
    MotionValue *position_;   // 0 at the leading end, 1 at the trailing end
    MotionValue *thumbWidth_;
};

} // namespace ravlo::ui
