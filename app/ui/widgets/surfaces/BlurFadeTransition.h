#pragma once

#include <QObject>

class QWidget;

#include <ui/motion/Curve.h>
#include <ui/motion/Motion.h>

namespace ravlo::ui {

class BlurFadeEffect;
class MotionAnimation;

// How a part of a view comes and goes: from a blur-fade of progress 0 (transparent,
// 6 points lower, blurred by 6) to progress 1 (as it is), on `curve` (Motion::smooth unless
// given) and the interface clock. The target is shown as soon as it starts to come and hidden once it has gone; at
// rest on screen it is drawn without the effect. Under reduced motion it comes and goes at once.
//
// It gives the target its BlurFadeEffect (the target must have no other effect) and is a
// child of the target. GUI thread only.
class BlurFadeTransition : public QObject {
    Q_OBJECT
public:
    static constexpr double kDistance = 6; // points
    static constexpr double kBlur = 6;     // points

    // Starts shown or gone, at rest.
    BlurFadeTransition(QWidget *target, bool shown, Curve curve = Motion::smooth);

    // Whether the target is coming (or is there), rather than going (or gone).
    bool shown() const { return shown_; }
    // Brings the target in or takes it out; `animated` false puts it at its end at once.
    void setShown(bool shown, bool animated = true);
    // 0 gone, 1 there.
    double progress() const;
    bool isMoving() const;

signals:
    // The target has come to rest, there (true) or gone and hidden (false).
    void settled(bool shown);

private:
    void show(double progress);
    void rest();

    QWidget *target_;
    BlurFadeEffect *effect_;
    MotionAnimation *animation_;
    bool shown_;
};

} // namespace ravlo::ui
