#pragma once

#include <core/keys/Trigger.h>

#include <QList>
#include <QWidget>

namespace ravlo {
class Timer;
}

namespace ravlo::ui {
class AuraOrb;
class MotionValue;
} // namespace ravlo::ui

namespace ravlo::settings {

class KeyCap;

// The key demonstration at the top of the welcome tour: the trigger's key caps going down and up
// in the rhythm of its gesture, and an orb beside them that is lit while a dictation would run.
//
// A row 76 points high of the caps (one KeyCap per label of trigger.caps(), 8 apart, all pressed
// together), 22 points, a chevron in 13-point ink3, 22 points, and the orb (size 50 in a 72 × 72
// frame): listening at level 0.45 and opacity 1 while `on`, calm at level 0 and opacity 0.6
// otherwise. The widget has room around the row (kBleed, kSideBleed) so that the orb's halo fades
// out inside it instead of being cut at the row's edges; a host places the row by allowing for
// it. The row is centred in whatever width the widget gets: a host narrower than the row (the
// longest combinations) never grows for it, and the row's ends are cut evenly.
//
// The press script of the trigger's mode runs while the demonstration is shown, on a timer of
// the interface clock: each step sets `down` and `on` (moving with Motion::snappy) and holds them
// for its seconds; after the last step the first comes again. Hiding stops the script; showing
// starts it again from its first step, and so does a new trigger while shown. `down` and `on`
// start true and keep their values across a restart. With reduce motion on (ThemeMode), the keys
// stay pressed and the orb lit, still; the script restarts when that setting changes while shown.
//
// onChanged() reports each change of `on` (never its first value), which the tour's glow follows.
// Assistive technology sees one element named trigger.action(). GUI thread only.
class KeyDemo : public QWidget {
    Q_OBJECT
public:
    // One step of a press script: the state it sets and how long it is held.
    struct Step {
        bool down;
        bool on;
        double seconds;

        friend bool operator==(const Step &, const Step &) = default;
    };

    // The press script of a gesture:
    //   hold:       (down, on, 1.8 s), (up, off, 1.1 s)
    //   double-tap: (down, off, 0.12), (up, off, 0.14), (down, on, 0.12), (up, on, 1.8),
    //               (down, on, 0.14), (up, off, 1.1)
    //   toggle:     (down, on, 0.18), (up, on, 1.8), (down, off, 0.18), (up, off, 1.1)
    static const QList<Step> &script(Trigger::Mode mode);

    static constexpr int kRowHeight = 76;
    static constexpr int kBleed = 28;     // room above and below the row
    static constexpr int kSideBleed = 34; // room beside it, for the halo right of the orb
    static constexpr int kCapSpacing = 8;
    static constexpr int kSpacing = 22;
    static constexpr int kOrbFrame = 72;
    static constexpr double kOrbSize = 50;
    static constexpr double kChevronSize = 13;

    explicit KeyDemo(const Trigger &trigger, QWidget *parent = nullptr);
    ~KeyDemo() override;

    const Trigger &trigger() const { return trigger_; }
    // A trigger other than the current one gets its caps and, while shown, restarts the script at
    // its first step. The same trigger changes nothing.
    void setTrigger(const Trigger &trigger);

    bool down() const { return down_; }
    bool on() const { return on_; }
    // Whether a press script is running (shown, reduce motion off).
    bool isRunning() const;

    QList<KeyCap *> caps() const { return caps_; }
    ui::AuraOrb *orb() const { return orb_; }
    // The row within the widget, and the chevron's box in it.
    QRect rowRect() const;
    QRectF chevronRect() const;

    QSize sizeHint() const override;
    // Any width, the row's height with its room.
    QSize minimumSizeHint() const override;

signals:
    void onChanged(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void makeCaps();
    void place();
    int capsWidth() const;
    int rowWidth() const;
    void start();
    void stop();
    void runStep();
    void nextStep();
    void apply(bool down, bool on, bool animated);
    void reconsiderMotion();

    Trigger trigger_;
    bool down_ = true;
    bool on_ = true;
    QList<KeyCap *> caps_;
    ui::AuraOrb *orb_;
    ui::MotionValue *level_;
    ui::MotionValue *opacity_;
    Timer *timer_;
    qsizetype step_ = 0;
    bool reduced_ = false; // the run in progress started under reduce motion
};

} // namespace ravlo::settings
