#pragma once

#include <core/state/StrellState.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace ravlo {
class AppState;
class Clock;
class Screens;
class SessionWatch;
class Timer;
} // namespace ravlo

namespace ravlo::shell {

class HUDControl;

// Ties the central state to the floating HUD. It reacts to every distinct dictation state (the
// current one first):
//
//   announcing      show; hide 3.5 s later
//   error           show; hide 3.0 s later
//   listening       show, as a new dictation unless the state before was listening or speaking
//   speaking, preparing, transcribing   show
//   inserting       show; hide 0.65 s later
//   idle            hide at once
//
// Every reaction first cancels the pending delayed hide, so only the latest announcement,
// error or insertion can hide the HUD, and any later state stops it. A state published again
// with the same value reacts once.
//
// Besides: each distinct live-preview text, throttled to the latest text per 120 ms (the first
// at once), places a visible panel again (the bubble grows with the text); a change of the
// displays goes to the controller's screensChanged(); waking from sleep and a change of
// workspace throw away a panel that is hidden, so that the next show makes a fresh one.
//
// GUI thread only. `state`, `clock`, `screens` and `session` must outlive the bridge; it owns
// the controller.
class HUDBridge : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAnnouncementHide{3500};
    static constexpr std::chrono::milliseconds kErrorHide{3000};
    static constexpr std::chrono::milliseconds kInsertingHide{650};
    static constexpr std::chrono::milliseconds kPreviewThrottle{120};

    HUDBridge(AppState &state, Clock &clock, std::unique_ptr<HUDControl> controller, Screens &screens,
              SessionWatch &session, QObject *parent = nullptr);
    ~HUDBridge() override;

    HUDControl &controller() const { return *controller_; }

private:
    void stateChanged();
    void react(const StrellState &state);
    void hideAfter(std::chrono::milliseconds delay);
    void previewChanged();
    void deliverPreview();
    void dropHiddenPanel();

    AppState &state_;
    std::unique_ptr<HUDControl> controller_;
    Timer *hideTask_;
    StrellState seen_;     // the last value of the state, for removing repeats
    StrellState previous_; // the state of the last reaction
    // The throttle: a preview that came within the interval waits for its end.
    Timer *throttle_;
    QString previewSeen_;
    bool previewPending_ = false;
};

} // namespace ravlo::shell
