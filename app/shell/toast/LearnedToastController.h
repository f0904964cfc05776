#pragma once

#include <clock/Clock.h>
#include <typing/corrections/CorrectionServices.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace ravlo {
class Accessibility;
class FrontApp;
class Screens;
class SessionWatch;
class Timer;
} // namespace ravlo

namespace ravlo::shell {

class LearnedToastView;
class ToastPanel;

// The learned-word toast: tells the user, near the bottom of the screen being typed into, that
// the engine learned a word pair from a correction ("Learned", heard → meant, with Undo) or only
// noted it ("Noted · once more and it's learned"). The views are LearnedToastView in a
// ToastPanel, which never takes the keyboard focus.
//
// show() puts a new view into the panel (made at the first show and kept for every later one),
// places the panel centred across the screen being typed into (HudScreens), 110
// points above the bottom of its usable area, fades it in and schedules its dismissal 6 s
// later. While the pointer is over the toast no dismissal is pending; when it leaves, the toast
// goes 2.5 s later, unless the pointer comes back first. A new show replaces the content of the
// visible toast and starts its 6 s again. At most one dismissal is pending, on `clock`.
//
// Undo hides the toast at once and emits undoRequested() once for that toast; the receiver (the
// vocabulary) asks the engine to forget the pair, refreshes the dictionary and writes the log
// line. The controller sends nothing to the engine itself.
//
// When the process was started with "--rv-journey", every pair shown (not the empty ones) is
// appended to shown() with the wall time of the clock, for the build-verification journey.
//
// GUI thread only. `clock` must outlive the controller; `session` (may be null) tells the orb
// when nobody can see the screen, and is held weakly. The panel lives as long as the
// controller.
class LearnedToastController : public QObject, public LearnedToast {
    Q_OBJECT
public:
    // One toast of journey mode.
    struct Shown {
        QString heard;
        QString meant;
        bool noted = false;
        Clock::WallTime at;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    explicit LearnedToastController(Clock &clock, SessionWatch *session = nullptr, QObject *parent = nullptr);
    ~LearnedToastController() override;

    void show(const QString &heard, const QString &meant, bool noted) override;
    // The layers the screen choice reads (HudScreens::screenBeingTypedInto); each may be null
    // and must outlive the controller. Without `screens` the controller reads the screens and
    // the pointer through a screens backend of its own.
    void setScreenSources(Screens *screens, Accessibility *access, FrontApp *front);

    // Fades the toast out and takes it off the screen; the panel stays for the next toast.
    void hide();

    // The panel and its current view; none before the first show.
    ToastPanel *panel() const;
    LearnedToastView *view() const;
    // When the pending dismissal is due on the clock; none when no dismissal is pending.
    std::optional<Clock::Instant> dismissalDue() const;

    // The pairs shown in this process in journey mode, oldest first.
    static const std::vector<Shown> &shown();
    // Whether the process runs the journey: its arguments contain "--rv-journey", unless a test
    // decided otherwise.
    static bool journeyMode();
    // Decides journey mode for a test (none: the arguments decide again) and empties shown().
    static void setJourneyModeForTesting(std::optional<bool> on);

    static constexpr double kShownSeconds = 6;
    static constexpr double kAfterLeavingSeconds = 2.5;

signals:
    // The user clicked Undo on the toast of heard → meant; the toast is already hiding.
    void undoRequested(const QString &heard, const QString &meant);

private:
    void scheduleDismissal(double seconds);
    void cancelDismissal();
    void hovered(bool inside);
    void cancelLearning(const QString &heard, const QString &meant);
    void place();

    Clock &clock_;
    QPointer<SessionWatch> session_;
    std::unique_ptr<ToastPanel> panel_;
    QPointer<LearnedToastView> view_;
    Timer *dismissal_;
    std::optional<Clock::Instant> dismissalDue_;
    std::unique_ptr<Screens> ownScreens_;
    Screens *screens_ = nullptr;
    Accessibility *access_ = nullptr;
    FrontApp *front_ = nullptr;
};

} // namespace ravlo::shell
