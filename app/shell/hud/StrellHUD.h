#pragma once

#include <core/state/StrellState.h>
#include <ui/tokens/AuraMood.h>

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {
class BlurFadeEffect;
class ScaleFadeEffect;
class MotionAnimation;
class MotionValue;
} // namespace ravlo::ui

namespace ravlo::shell {

class HudPill;
class LivePreview;

// The content of the floating dictation HUD: a pill at the bottom that shows what the dictation
// is doing (a mark, a label of one or two lines and, hands-free, a hint how to finish) and,
// above it while the user speaks, the live-preview bubble (LivePreview) with the words
// recognised so far. Always drawn in night values, whatever the desktop's appearance.
//
// Layout, in points. The design's column is 468 wide: the bubble (when shown), 11 below it the
// pill, centred. When the view reserves transcript space (neither the in-application build nor
// the small edition) the column is exactly reservedHeight() high with the pill at its bottom, so
// the bubble grows upwards in a panel whose size does not change while the user speaks;
// otherwise the column is the pill's 46. The glow and the shadow reach beyond the column; the
// widget keeps transparent room for them around it (kRoom), so:
//   sizeHint() == QSize(468, columnHeight()) grown by kRoom, and columnRect() is the column
//   within the widget. A panel that places the design's column places columnRect().
//
// Inputs: the controller feeds the central state through the setters (all GUI thread). The state
// given to the constructor is the first appearance: it plays neither the arrival nor the nudge.
// Each later setState() with a different value is a change:
//  - to error, or to an announcement that is a warning: the nudge, the pill's horizontal offset
//    going 8, −6, 3, 0 points, each a spring (response 0.12 s, damping 0.7) followed by a 70 ms
//    wait on the interface clock;
//  - from a state outside {listening, speaking, preparing} to one inside it: the arrival, the
//    pill springing (Motion::morph) from 86 % size about its bottom centre, 6 points lower,
//    blurred by 6 and at 40 % opacity, to its full look.
// A new view is arrived (full size and opacity) from the start: only an arrival takes it away,
// for an instant. The view starts nothing outside itself and holds no timer except those two
// animations.
class StrellHUD : public QWidget {
    Q_OBJECT
public:
    explicit StrellHUD(const StrellState &initial = StrellState::idle(), QWidget *parent = nullptr);
    ~StrellHUD() override;

    // --- inputs ---
    const StrellState &state() const { return state_; }
    // The capture's level history, oldest first (AudioCapture::levels). The voice level is the
    // maximum of the last three, at most 1, 0 for none, a negative or a NaN maximum.
    void setLevels(const QList<float> &levels);
    // The same as a single value (a history of one).
    void setLevel(double level);
    void setHandsFree(bool handsFree);
    // The live preview and how many of its leading user-perceived characters are settled.
    void setLivePreview(const QString &text, int settled);
    // The application dictated into (the speaking label in the in-application build).
    void setDictatingInto(const std::optional<QString> &appName);
    void setDictatingIntoPractice(bool practice);
    // The trigger's title (the idle label, e.g. "Hold right Ctrl") and its key (the hint's
    // key cap, e.g. "right Ctrl").
    void setTrigger(const QString &title, const QString &key);
    // The build: transcribing in the application itself (AppState::transcribesInAppBuild) and
    // the small edition (Edition::isSmall). Either one stops the bubble and the reserve.
    void setTranscribesInAppBuild(bool inApp);
    void setSmallEdition(bool small);

    // --- what it shows (for the controller, tests and pictures) ---
    // The voice level v of the current state: 0 outside listening and speaking.
    double voiceLevel() const;
    QString labelText() const;
    bool labelDimmed() const; // white at 60 % (idle) rather than white
    enum class Mark { Orb, Done, AmberDot };
    Mark mark() const;
    // The mood of the glow, the orb and the bubble's tint.
    ui::AuraMood mood() const;
    double glowOpacity() const;
    bool showsHint() const;
    bool showsBubble() const;
    bool reservesTranscriptSpace() const { return !inAppBuild_ && !smallEdition_; }
    // The column's height: reservedHeight() while reserving, else the pill's.
    int columnHeight() const;
    QRect columnRect() const;
    // The pill within the widget, at rest (without the nudge or the arrival).
    QRect pillRect() const;
    // The nudge's offset as set by its current step (0 at rest), the offset drawn now (the
    // spring towards it), whether a nudge runs; whether the pill is arrived and how far its
    // arrival has come (1 at rest; a spring passes 1 on the way).
    double shake() const { return shake_; }
    double shownShake() const { return shownShake_; }
    bool isNudging() const { return nudgeStep_ >= 0; }
    bool isArriving() const;
    bool arrived() const { return arrived_; }
    double arrivalProgress() const;

    // The height of the tallest bubble (1100 characters) plus 11 and the pill, rounded up,
    // measured once per process; 417 when the measurement fails.
    static int reservedHeight();
    // The rule behind it, for a measured bubble height.
    static int reservedHeightFor(double bubbleHeight);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    HudPill *pill() const { return pill_; }
    LivePreview *bubble() const { return bubble_; }

    static constexpr int kWidth = 468;
    static constexpr int kSpacing = 11; // bubble to pill
    static constexpr int kPillHeight = 46;
    static constexpr int kFallbackReservedHeight = 417;
    static constexpr QMargins kRoom{24, 12, 24, 28}; // transparent room for glow and shadow

public slots:
    void setState(const StrellState &state);

signals:
    // The size hint changed (a new bubble height without a reserve, a new build setting).
    void fittingSizeChanged();
    // An animation that moves the outline of what the view draws came to its end: the arrival,
    // the nudge, the pill's width, the bubble's fade or height. What the view draws at a change
    // is where these animations start (the arriving pill at 40 % opacity, say), so a panel cut
    // to the view's shape cuts it again then. Several animations set off by one change may end
    // one after the other, each with its own signal; the last shows the shape at rest.
    void shapeSettled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh(bool animated);
    void refreshBubble(bool animated);
    void layoutParts();
    void nudge();
    void nudgeStep();
    void arrive();

    StrellState state_;
    QList<float> levels_;
    bool handsFree_ = false;
    QString preview_;
    int settled_ = 0;
    std::optional<QString> appName_;
    bool practice_ = false;
    QString triggerTitle_;
    QString triggerKey_;
    bool inAppBuild_ = false;
    bool smallEdition_ = false;

    double shake_ = 0;
    bool arrived_ = true;

    HudPill *pill_;
    LivePreview *bubble_;
    ui::ScaleFadeEffect *arrivalEffect_;
    ui::MotionAnimation *arrival_;
    ui::MotionAnimation *shaking_;
    ui::BlurFadeEffect *bubbleFade_;
    ui::MotionValue *bubbleIn_;     // 0 hidden, 1 shown
    ui::MotionValue *bubbleHeight_; // the bubble's height as drawn, points
    double shownShake_ = 0;         // the pill's offset as drawn now
    int nudgeStep_ = -1;            // the next step, -1 when no nudge runs
    int nudgeRun_ = 0;              // which nudge a pending wait belongs to
};

} // namespace ravlo::shell
