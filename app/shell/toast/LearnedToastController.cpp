/*
 * Gives each corrected word pair a toast with a limited life. show() builds a fresh view, hands it
 * to the single reused panel, has it placed and faded in, and arms a one-shot timer whose timeout
 * hides the panel. Signals from the current view steer the rest: hovering stops and rearms the
 * timer, and Undo ends in undoRequested(). The journey list and its override are process-wide,
 * shared by all controllers.
 */
#include "LearnedToastController.h"

#include "LearnedToastView.h"
#include "ToastPanel.h"

#include <base/JourneyMode.h>
#include <screens/Screens.h>
#include <session/SessionWatch.h>
#include <shell/hud/HudScreens.h>
#include <tasks/Tasks.h>
#include <ui/widgets/aura/LiveWhileVisible.h>

#include <QScreen>

#include <chrono>

namespace ravlo::shell {
namespace {

std::vector<LearnedToastController::Shown> &shownList()
{
    static std::vector<LearnedToastController::Shown> list;
    return list;
}

std::optional<bool> &journeyOverride()
{
    static std::optional<bool> on;
    return on;
}

Clock::Duration seconds(double s)
{
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(s));
}

} // namespace

LearnedToastController::LearnedToastController(Clock &clock, SessionWatch *session, QObject *parent)
    : QObject(parent), clock_(clock), session_(session), dismissal_(clock.createTimer(this))
{
    dismissal_->setSingleShot(true);
    connect(dismissal_, &Timer::timeout, this, [this] {
        // The timer has fired, so nothing is pending any more; cleared here because hide() leaves
        // dismissalDue_ alone.
        dismissalDue_.reset();
        hide();
    });
}

LearnedToastController::~LearnedToastController() = default;

void LearnedToastController::show(const QString &heard, const QString &meant, bool noted)
{
    if (heard.isEmpty() || meant.isEmpty())
        return;
    // Recorded after the empty check, so shown() holds just the pairs that reach the panel.
    if (journeyMode())
        shownList().push_back({heard, meant, noted, clock_.wallNow()});
    cancelDismissal();

    auto *view = new LearnedToastView(heard, meant, noted);
    ui::LiveWhileVisible::attach(view, session_.data());
    // A replaced view lingers until it is deleted: only the current one is listened to.
    connect(view, &LearnedToastView::undoClicked, this, [this, view, heard, meant] {
        if (view == view_)
            cancelLearning(heard, meant);
    });
    connect(view, &LearnedToastView::hoverChanged, this, [this, view](bool inside) {
        if (view == view_)
            hovered(inside);
    });

    if (!panel_)
        panel_ = std::make_unique<ToastPanel>();
    panel_->setContent(view);
    view_ = view;
    // Placed after setContent(), because the origin depends on the panel's size, which follows the
    // new view's size hint.
    place();
    panel_->appear();
    scheduleDismissal(kShownSeconds);
}

void LearnedToastController::hide()
{
    if (panel_)
        panel_->disappear();
}

ToastPanel *LearnedToastController::panel() const
{
    return panel_.get();
}

LearnedToastView *LearnedToastController::view() const
{
    return view_.data();
}

std::optional<Clock::Instant> LearnedToastController::dismissalDue() const
{
    return dismissalDue_;
}

// With null `screens`, the next place() falls back to ownScreens_, which is made once and then
// reused.
void LearnedToastController::setScreenSources(Screens *screens, Accessibility *access, FrontApp *front)
{
    screens_ = screens;
    access_ = access;
    front_ = front;
}

void LearnedToastController::place()
{
    if (!screens_) {
        if (!ownScreens_)
            ownScreens_ = createScreens();
        screens_ = ownScreens_.get();
    }
    // At once when the pointer is on a screen; otherwise once the caret and window are read.
    continueOn(HudScreens::screenBeingTypedInto(*screens_, access_, front_, this), this,
               [this](const HudScreens::Choice &choice) {
                   if (!choice.screen || !panel_)
                       return; // stays where it was (a new panel at the origin)
                   panel_->move(ToastPanel::originOn(choice.screen->available, panel_->size()));
               });
}

void LearnedToastController::scheduleDismissal(double after)
{
    cancelDismissal();
    dismissal_->start(seconds(after));
    dismissalDue_ = clock_.now() + seconds(after);
}

void LearnedToastController::cancelDismissal()
{
    dismissal_->stop();
    dismissalDue_.reset();
}

// The time after leaving is counted afresh, not added to what was left: entered 1 s after the show
// and left at 2 s, the toast is due at 4.5 s instead of 6 s.
void LearnedToastController::hovered(bool inside)
{
    if (inside)
        cancelDismissal();
    else
        scheduleDismissal(kAfterLeavingSeconds);
}

void LearnedToastController::cancelLearning(const QString &heard, const QString &meant)
{
    // One Undo per toast, however often the button is clicked while it fades out.
    if (LearnedToastView *view = view_.data())
        disconnect(view, &LearnedToastView::undoClicked, this, nullptr);
    cancelDismissal();
    hide();
    // Emitted last, so a receiver finds no dismissal pending and the fade-out already begun.
    emit undoRequested(heard, meant);
}

const std::vector<LearnedToastController::Shown> &LearnedToastController::shown()
{
    return shownList();
}

bool LearnedToastController::journeyMode()
{
    // Tests whether an override is set, not its value: an override of false returns false here and
    // does not fall through to the process's own mode.
    if (const std::optional<bool> on = journeyOverride())
        return *on;
    return JourneyMode::isOn();
}

void LearnedToastController::setJourneyModeForTesting(std::optional<bool> on)
{
    journeyOverride() = on;
    shownList().clear();
}

} // namespace ravlo::shell
