#pragma once

#include <QAbstractButton>
#include <QPainterPath>

namespace ravlo::ui {

class MotionValue;

// How a button answers a press: its drawing scaled about the centre of its shape, and made
// darker (a brightness below 0 takes that much off each colour channel, on the 0…1 scale).
struct PressLook {
    double scale = 1.0;
    double brightness = 0.0;
};

// The press feedback of the plain buttons that draw their own content (EmberButton,
// IconButton, and any button made on this base): scale 0.97, brightness −0.03.
inline constexpr PressLook kPressScale{0.97, -0.03};
// The press feedback of the capsule styles: scale 0.97 alone (the full-width primary style
// scales to 0.98).
inline constexpr PressLook kCapsulePress{0.97, 0.0};

// The base of the design system's buttons. It keeps the transient view state a button style
// reads: the pressed flag as a number from 0 to 1 that moves with Motion::snappy each time the
// flag changes (or jumps, for a style whose press is not animated), and the pointer hover as a
// flag and a number moving the same way. It draws the subclass's content under the press
// feedback of its PressLook, and answers clicks only inside shape() (a capsule, a circle, or the
// rectangle of a text-like button), so the whole pill reacts, not only its label.
//
// Hover starts false when the button is shown and is dropped when it is hidden. GUI thread only.
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(QWidget *parent = nullptr);
    ~StyledButton() override;

    // Whether the pointer is over the button.
    bool isHovering() const { return hovering_; }

    // The box of the shape the button draws and answers clicks in (its capsule, circle or
    // label), in widget coordinates, at rest. A press scales the drawing about its centre.
    virtual QRectF frame() const;

protected:
    // The outline that takes clicks: the frame itself unless a style rounds it.
    virtual QPainterPath shape() const;
    // Draws the button at rest; the base applies the press feedback around it. The painter
    // antialiases.
    virtual void paintContent(QPainter &painter) = 0;

    void setPressLook(PressLook look) { pressLook_ = look; }
    // A style whose press is shown at once, without animation.
    void setPressAnimated(bool animated) { pressAnimated_ = animated; }
    // A style that shows no hover while disabled: its hover amount stays at 0 then.
    void setHoverNeedsEnabled(bool needs);

    // 0 at rest, 1 pressed, in between while the press animates.
    double pressAmount() const;
    // 0 without the pointer over the button (or while a hover is not shown), 1 with it.
    double hoverAmount() const;

    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followPress();
    void followHover();

    PressLook pressLook_;
    bool pressAnimated_ = true;
    bool hoverNeedsEnabled_ = false;
    bool hovering_ = false;
    MotionValue *press_;
    MotionValue *hover_;
};

// Each colour channel of premultiplied `image` moved by `amount` (−1…1) and kept within 0 and
// the pixel's opacity: the brightness adjustment of the press feedback.
void adjustBrightness(QImage &image, double amount);

} // namespace ravlo::ui
