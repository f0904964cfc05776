/*
 * Turns state, preview, display and session signals into calls on the HUD's controller. State and
 * preview signals are first compared with the last value seen, so repeats end there. One
 * single-shot timer carries the delayed hide, and another spaces out the preview's repositioning.
 */
#include "HUDBridge.h"

#include "HUDControl.h"

#include <core/state/AppState.h>

#include <clock/Clock.h>
#include <clock/Timer.h>
#include <screens/Screens.h>
#include <session/SessionWatch.h>

namespace ravlo::shell {

HUDBridge::HUDBridge(AppState &state, Clock &clock, std::unique_ptr<HUDControl> controller, Screens &screens,
                     SessionWatch &session, QObject *parent)
    : QObject(parent), state_(state), controller_(std::move(controller)), hideTask_(clock.createTimer(this)),
      seen_(state.strellState()), throttle_(clock.createTimer(this)), previewSeen_(state.livePreview())
{
    hideTask_->setSingleShot(true);
    connect(hideTask_, &Timer::timeout, this, [this] { controller_->hide(); });
    throttle_->setSingleShot(true);
    connect(throttle_, &Timer::timeout, this, &HUDBridge::deliverPreview);

    connect(&state_, &AppState::strellStateChanged, this, &HUDBridge::stateChanged);
    connect(&state_, &AppState::livePreviewChanged, this, &HUDBridge::previewChanged);
    connect(&screens, &Screens::screensChanged, this, [this] { controller_->screensChanged(); });
    connect(&session, &SessionWatch::woke, this, &HUDBridge::dropHiddenPanel);
    connect(&session, &SessionWatch::workspaceChanged, this, &HUDBridge::dropHiddenPanel);
    // No signal comes for the state that already holds at construction, so it is acted on here.
    react(seen_);
}

// Defined here, where HUDControl is a complete type, as the unique_ptr needs to delete it.
HUDBridge::~HUDBridge() = default;

void HUDBridge::stateChanged()
{
    const StrellState &now = state_.strellState();
    if (now == seen_)
        return;
    seen_ = now;
    react(now);
}

void HUDBridge::react(const StrellState &state)
{
    // An error at 0 s would hide the HUD at 3 s; listening at 1 s cancels that here.
    hideTask_->stop();
    const StrellState old = std::exchange(previous_, state);
    using Case = StrellState::Case;
    switch (state.kind()) {
    case Case::announcing:
        controller_->show(false);
        hideAfter(kAnnouncementHide);
        break;
    case Case::error:
        controller_->show(false);
        hideAfter(kErrorHide);
        break;
    case Case::listening:
        // Idle to listening passes true; speaking back to listening passes false, so the same
        // dictation goes on.
        controller_->show(!old.isRecording());
        break;
    case Case::speaking:
    case Case::preparing:
    case Case::transcribing:
        controller_->show(false);
        break;
    case Case::inserting:
        controller_->show(false);
        hideAfter(kInsertingHide);
        break;
    case Case::idle:
        controller_->hide();
        break;
    }
}

void HUDBridge::hideAfter(std::chrono::milliseconds delay)
{
    hideTask_->start(delay);
}

void HUDBridge::previewChanged()
{
    if (state_.livePreview() == previewSeen_)
        return;
    previewSeen_ = state_.livePreview();
    // With texts at 0, 50 and 100 ms, the first is delivered at once and the other two share one
    // delivery at 120 ms.
    if (throttle_->isActive()) {
        previewPending_ = true;
        return;
    }
    previewPending_ = true;
    deliverPreview();
}

// Delivers the latest text, if one is waiting, and keeps the next one back for the interval.
void HUDBridge::deliverPreview()
{
    // When an interval ends with nothing waiting, the timer stays stopped and the next text goes
    // out at once.
    if (!std::exchange(previewPending_, false))
        return;
    throttle_->start(kPreviewThrottle);
    if (controller_->hasPanel() && controller_->isPanelVisible())
        controller_->reposition();
}

void HUDBridge::dropHiddenPanel()
{
    // A panel still fading out counts as visible and is kept.
    if (controller_->hasPanel() && !controller_->isPanelVisible())
        controller_->discard();
}

} // namespace ravlo::shell
