#pragma once

#include "HUDControl.h"

#include <clock/Clock.h>

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {
class Accessibility;
class AppState;
class FrontApp;
class Screens;
class Timer;
namespace ui {
class MotionAnimation;
}
} // namespace ravlo

namespace ravlo::shell {

class HUDPanelFactory;
class HUDWindow;

// Owns the HUD's panel: makes it, shows it with a short fade on the screen being typed into
// (away from this application's own front window), follows the pointer to another display
// while it is shown, checks 0.35 s after each show that the window server really draws it and
// makes it again when not, hides it with a fade, and throws a hidden panel away when the
// displays change.
//
// show(newDictation): nothing while settings().showHUD is off. A hidden panel made more than
// 6 hours ago, or after a failed check, is thrown away first; a panel is made when there is
// none. Unless the HUD is already up (visible, alpha above 0) for the same dictation, the
// screen is chosen again (HudScreens::screenBeingTypedInto: the pointer's screen at once, else
// from the caret and the front window, read off the GUI thread, the pointer's choice standing
// in until they answer) and anchored; a new dictation writes the choice to the dictation log. Then the show is counted
// (its count is the stamp of its check), the panel placed, the follow-pointer tick started (every 0.25 s), and the
// panel ordered in at alpha 0 and faded to 1 over kFadeIn with an ease out. Every show fades in
// from 0, also one that finds the HUD fully up.
//
// hide(): stops the tick and fades the panel to 0 over kFadeOut (ease in); at the end it is
// ordered out unless a show came in meanwhile, which leaves it up at alpha 1.
//
// Stamps: a hide's end and a check act only when no newer show came. A check also does nothing
// while the dictation state is idle, or once a hide came after its show. A failed check writes "hud did not appear (…)"
// to the dictation log and the error "HUD did not appear: …" to the system log, and makes, places and orders in a new
// panel at alpha 1 without a fade or a new check.
//
// Timers run on `clock`, the fades on the interface clock (ui::uiClock()). GUI thread only;
// `state`, `clock` and `screens` must outlive the controller.
class HUDController : public QObject, public HUDControl {
    Q_OBJECT
public:
    static constexpr double kFadeIn = 0.14;  // seconds
    static constexpr double kFadeOut = 0.18; // seconds
    static constexpr std::chrono::milliseconds kCheckAfter{350};
    static constexpr std::chrono::milliseconds kFollowEvery{250};
    static constexpr std::chrono::milliseconds kSecondLook{400};
    static constexpr std::chrono::hours kPanelLife{6};
    static constexpr QSize kInitialSize{260, 46};

    // `access` and `front` (either may be null) are read for the caret and the front window
    // when the pointer is on no screen; they must outlive the controller.
    HUDController(AppState &state, Clock &clock, Screens &screens, std::unique_ptr<HUDPanelFactory> panels,
                  Accessibility *access = nullptr, FrontApp *front = nullptr, QObject *parent = nullptr);
    ~HUDController() override;

    void show(bool newDictation) override;
    void hide() override;
    void reposition() override;
    void screensChanged() override;
    void discard() override;
    bool hasPanel() const override;
    bool isPanelVisible() const override;

    HUDWindow *panel() const { return panel_.get(); }
    int shown() const { return shown_; }
    QSize lastGoodSize() const { return lastGoodSize_; }
    std::optional<quint32> anchor() const { return anchor_; }
    int failedInARow() const { return failedInARow_; }
    bool isFollowing() const;
    // The description of the last screen choice (empty before the first).
    static QString lastDecision();

signals:
    // An appearance check finished (passed or not); for tests and diagnostics.
    void checked(int stamp, bool passed);

private:
    void make();
    void position();
    // Chooses the screen again (HudScreens::screenBeingTypedInto) for the show `stamp` and
    // anchors the panel to it; a new dictation logs the choice.
    void chooseScreen(bool newDictation, int stamp);
    // What the check saw of the panel when it came due.
    struct Sight {
        bool visible = false;
        double alpha = 0;
        QRect frame;
    };
    void verify(int stamp);
    void judge(int stamp, const Sight &sight, bool drawn);
    void followPointer();
    void dropVanishedAnchor();
    void fadeIn();
    void fadeOut();

    AppState &state_;
    Clock &clock_;
    Screens &screens_;
    std::unique_ptr<HUDPanelFactory> panels_;
    Accessibility *access_;
    FrontApp *front_;
    std::unique_ptr<HUDWindow> panel_;
    int shown_ = 0;
    int hiddenAt_ = 0; // the count of shows at the last hide
    QSize lastGoodSize_ = kInitialSize;
    std::optional<quint32> anchor_;
    Clock::Instant madeAt_;
    int failedInARow_ = 0;
    Timer *follower_;
    ui::MotionAnimation *fade_;
    enum class Fade { none, in, out } fading_ = Fade::none;
    int fadeStamp_ = 0;
    int checkAfterFade_ = 0; // the showing whose check waits for the running fade-in; 0: none
};

} // namespace ravlo::shell
