#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ravlo {
class Clock;
}

namespace ravlo::journeys {

// The arrival times of a window's frames: one per repaint of the window, stamped on the clock's
// monotonic time (seconds). A repaint of a widget window is one update request to its
// top-level widget: the repaint manager posts one for each frame in which anything in the
// window changed, and paints and flushes the window's whole dirty region in answer.
//
// `interval` is the frame duration of the window's screen, 1 / QScreen::refreshRate(), read
// when the clock is made and at each frame (so it follows the window to another screen);
// 1/60 s when the screen names no rate.
//
// Watches `window` until the clock or the window is destroyed. GUI thread only; `clock` must
// outlive the frame clock.
class FrameClock : public QObject {
    Q_OBJECT
public:
    FrameClock(QWidget &window, Clock &clock, QObject *parent = nullptr);
    ~FrameClock() override;

    const std::vector<double> &arrivals() const { return arrivals_; }
    // Forgets the arrivals so far, keeping their room.
    void clearArrivals() { arrivals_.clear(); }
    // Seconds.
    double interval() const { return interval_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readInterval();

    QPointer<QWidget> window_;
    Clock &clock_;
    std::vector<double> arrivals_;
    double interval_ = 1.0 / 60;
};

} // namespace ravlo::journeys
