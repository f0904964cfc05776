#pragma once

#include <QObject>

#include <optional>

class QWidget;

namespace ravlo {
class Timer;
}

namespace ravlo::ui {

// The frame clock of one aura view (a field or an orb): a timer of the interface clock that
// fires frame() at most frameRate times a second, running only while the view can show motion.
// It runs exactly while the view is not frozen, reduce motion is off (ThemeMode), the view is
// visible and its LiveWhileVisible (if any) says live; otherwise no timer runs at all. It
// re-decides on each of those changes: the view's show, hide and new parent through an event
// filter, ThemeMode::changed, and LiveWhileVisible calling reconsider().
//
// GUI thread only; it is a child of the view.
class AuraTicker : public QObject {
    Q_OBJECT
public:
    explicit AuraTicker(QWidget *view, double frameRate);

    // The aura's time in seconds: `frozenAt` when given, else the interface clock's wall time
    // in seconds since 1 January 2001, 00:00 UTC.
    static double timeSeconds(std::optional<double> frozenAt);

    // Frames a second while running; values at or below 0 are taken as 1.
    void setFrameRate(double framesPerSecond);
    double frameRate() const { return frameRate_; }
    void setFrozen(bool frozen);

    bool isRunning() const;
    // How many frames it has fired since it was made (for tests and benchmarks).
    long long frameCount() const { return frames_; }

    // Decides again whether to run (the view's live answer may have changed).
    void reconsider();

signals:
    void frame();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool shouldRun() const;
    void start();

    QWidget *view_;
    Timer *timer_ = nullptr; // made on first start
    double frameRate_;
    bool frozen_ = false;
    long long frames_ = 0;
};

} // namespace ravlo::ui
