#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ravlo::ui {

class BlurFadeEffect;
class MotionAnimation;

// The staggered entrance of a view's sections. appear(widget, index) gives `widget` a blur-fade
// at progress 0 (rising 6 points, or not moving at all while reduce motion is on; no blur) and,
// the first time the widget comes on screen, fades it in: ease out over 0.22 s after a delay of
// index × 0.02 s on the interface clock, so the items of a group enter one after the other, 20 ms
// apart. It happens once: a widget hidden and shown again does not enter again.
//
// Calling it again on the same widget starts over with the new index. The entrance owns the
// widget's graphics effect while it lasts.
void appear(QWidget *widget, int index);

// The state behind appear(): a child of the widget that watches it come on screen, runs the
// entrance and then removes itself.
class Appear : public QObject {
    Q_OBJECT
public:
    Appear(QWidget *widget, int index);

    int index() const { return index_; }
    // Whether the entrance has begun (the widget came on screen).
    bool shown() const { return animation_ != nullptr; }

    static constexpr double kRise = 6.0;     // points
    static constexpr double kStagger = 0.02; // seconds per index
    static constexpr double kSeconds = 0.22; // the ease out

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double rise() const;
    void start();
    void finish();

    QWidget *widget_;
    int index_;
    QPointer<BlurFadeEffect> effect_;
    MotionAnimation *animation_ = nullptr;
};

} // namespace ravlo::ui
