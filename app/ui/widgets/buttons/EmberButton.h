#pragma once

#include "PillButton.h"

#include <optional>

namespace ravlo::ui {

class MotionAnimation;
class MotionValue;

// The glowing call to action: `title` in white, 13-point semibold with an inset of 18 on a
// capsule 34 high (15-point, 28, 46 when large), filled with the ember gradient over its
// coloured glow (see EmberCapsule.h), with the press feedback of kPressScale. While the pointer
// is over the button a soft white light follows it inside the capsule: an elliptical gradient
// from white at opacity 0.32 at the pointer to nothing at radius fraction 0.55 of the capsule,
// gliding after the pointer and fading in and out with an ease out of 0.15 s. The widget is
// larger than its capsule by the glow's room, as contents margins. Clicking emits clicked().
class EmberButton : public PillButton {
    Q_OBJECT
public:
    explicit EmberButton(const QString &title = {}, bool large = false, QWidget *parent = nullptr);
    ~EmberButton() override;

    bool isLarge() const { return large_; }
    void setLarge(bool large);

    // Where the pointer is, in the capsule's own coordinates (its top-left corner at 0, 0), while
    // it is over the button.
    std::optional<QPointF> pointer() const { return pointer_; }

    // `location` in unit coordinates of a frame of `size`: each coordinate divided by that
    // dimension, or by 1 where the dimension is 1 or less (so a collapsed frame gives finite
    // numbers).
    static QPointF unitPoint(QPointF location, QSizeF size);

protected:
    void paintBackground(QPainter &painter, const QPainterPath &capsule) override;
    QColor labelColor() const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setPointer(std::optional<QPointF> local);

    bool large_ = false;
    std::optional<QPointF> pointer_;
    MotionAnimation *glide_; // the highlight's centre, in capsule coordinates
    MotionValue *light_;     // the highlight's opacity, 0 to 1
};

} // namespace ravlo::ui
