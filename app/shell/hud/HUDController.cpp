#include "HUDController.h"

#include "HUDPlacement.h"
#include "HUDWindow.h"
#include "HudScreens.h"

#include <base/Log.h>
#include <core/state/AppState.h>
#include <ui/motion/MotionAnimation.h>

#include <clock/Timer.h>
#include <screens/Screens.h>
#include <tasks/Tasks.h>

#include <QStringList>

namespace ravlo::shell {
namespace {

std::optional<DisplayScreen> screenWithId(const QList<DisplayScreen> &screens, std::optional<quint32> id)
{
    if (!id)
        return std::nullopt;
    for (const DisplayScreen &screen : screens)
        if (screen.id == id)
            return screen;
    return std::nullopt;
}

} // namespace

HUDController::HUDController(AppState &state, Clock &clock, Screens &screens, std::unique_ptr<HUDPanelFactory> panels,
                             Accessibility *access, FrontApp *front, QObject *parent)
    : QObject(parent), state_(state), clock_(clock), screens_(screens), panels_(std::move(panels)), access_(access),
      front_(front), madeAt_(clock.now()), follower_(clock.createTimer(this)),
      fade_(new ui::MotionAnimation(ui::Curve::easeOut(kFadeIn), this))
{
    connect(follower_, &Timer::timeout, this, &HUDController::followPointer);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (panel_)
            panel_->setAlpha(value.toDouble());
    });
    connect(fade_, &QAbstractAnimation::finished, this, [this] {
        const Fade done = std::exchange(fading_, Fade::none);
        if (!panel_)
            return;
        if (done == Fade::in && panel_->isVisible()) {
            panel_->setAlpha(1.0);
            if (const int stamp = std::exchange(checkAfterFade_, 0); stamp != 0)
                verify(stamp);
        } else if (done == Fade::out) {
            if (shown_ == fadeStamp_)
                panel_->orderOut();
            else
                panel_->setAlpha(1.0);
        }
    });
}

HUDController::~HUDController() = default;

QString HUDController::lastDecision()
{
    return HudScreens::lastDecision();
}

bool HUDController::hasPanel() const
{
    return panel_ != nullptr;
}

bool HUDController::isPanelVisible() const
{
    return panel_ && panel_->isVisible();
}

bool HUDController::isFollowing() const
{
    return follower_->isActive();
}

void HUDController::show(bool newDictation)
{
    if (!state_.settings().showHUD)
        return;
    if (panel_ && !panel_->isVisible() && (clock_.now() - madeAt_ > kPanelLife || failedInARow_ >= 1))
        discard();
    if (!panel_)
        make();
    const bool up = panel_->isVisible() && panel_->alpha() != 0.0;
    if (newDictation || !up)
        chooseScreen(newDictation, shown_ + 1);
    ++shown_;
    position();
    if (!follower_->isActive())
        follower_->start(kFollowEvery);
    fadeIn();
    clock_.singleShot(kCheckAfter, this, [this, stamp = shown_] { verify(stamp); });
}

void HUDController::hide()
{
    hiddenAt_ = shown_;
    follower_->stop();
    if (!panel_)
        return;
    fadeOut();
}

void HUDController::fadeIn()
{
    fade_->stop();
    fading_ = Fade::in;
    checkAfterFade_ = 0;
    panel_->setAlpha(0.0);
    panel_->orderFront();
    fade_->setCurve(ui::Curve::easeOut(kFadeIn));
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->start();
}

// A fade-in still running is overtaken: its show is older than this hide, and the panel fades
// from the alpha it has reached.
void HUDController::fadeOut()
{
    fade_->stop();
    fading_ = Fade::out;
    fadeStamp_ = shown_;
    fade_->setCurve(ui::Curve::easeIn(kFadeOut));
    fade_->setStartValue(panel_->alpha());
    fade_->setEndValue(0.0);
    fade_->start();
}

void HUDController::make()
{
    madeAt_ = clock_.now();
    panel_ = panels_->makePanel();
}

void HUDController::discard()
{
    if (!panel_)
        return;
    fade_->stop();
    fading_ = Fade::none;
    panel_->orderOut();
    panel_.reset();
}

// With the pointer on a screen the choice is made at once. Otherwise the caret and the front
// window are read off the GUI thread: meanwhile the panel goes to the screen the pointer alone
// chooses, and the answer moves it, unless a newer show came.
void HUDController::chooseScreen(bool newDictation, int stamp)
{
    anchor_.reset();
    continueOn(HudScreens::screenBeingTypedInto(screens_, access_, front_, this), this,
               [this, newDictation, stamp](const HudScreens::Choice &choice) {
                   if (shown_ > stamp)
                       return;
                   anchor_ = HudScreens::displayID(choice.screen);
                   if (newDictation && !choice.description.isEmpty())
                       HudScreens::logDecision(choice.description, clock_.wallNow());
                   if (shown_ == stamp && panel_ && panel_->isVisible())
                       position();
               });
}

void HUDController::reposition()
{
    if (panel_)
        position();
}

void HUDController::position()
{
    std::optional<DisplayScreen> screen = screenWithId(screens_.screens(), anchor_);
    if (!screen) {
        // No anchor (or its display is gone): the screen the pointer chooses at once, anchored
        // when it has an id.
        const HudScreens::Choice choice = HudScreens::choose(screens_.screens(), screens_.pointer(), {});
        screen = choice.screen;
        anchor_ = HudScreens::displayID(screen);
    }
    if (!screen)
        return;
    const QSize fitting = panel_->fittingSize();
    if (fitting.width() >= 80 && fitting.width() < 4000 && fitting.height() >= 20 && fitting.height() < 2000)
        lastGoodSize_ = fitting;
    const QSize size = lastGoodSize_;
    const int occupied = panels_->reservesTranscriptSpace() && state_.livePreview().isEmpty()
                             ? HUDPlacement::kReservedBand
                             : size.height();
    const std::optional<QRect> frame =
        HUDPlacement::frame(screen->available, size, occupied, panels_->ownWindowFrame());
    if (frame && *frame != panel_->frame())
        panel_->setFrame(*frame);
}

void HUDController::verify(int stamp)
{
    if (shown_ != stamp || !panel_ || state_.strellState().is(StrellState::Case::idle))
        return;
    // A fade-in still running is no failure to appear: on a busy machine the check's timer can
    // come before the animation's last frames. The check waits for the fade to end (a fade that
    // is stopped instead, by a hide or a discard, takes the check with it).
    if (fading_ == Fade::in) {
        checkAfterFade_ = stamp;
        return;
    }
    // The panel as it is now; the window server is asked off the GUI thread (a round trip,
    // bounded), and the verdict is taken back here.
    Sight sight{panel_->isVisible(), panel_->alpha(), panel_->frame()};
    panel_->flush();
    Screens *screens = &screens_;
    const quint64 window = panel_->windowId();
    continueOn(detached(Pool::work, [screens, window] { return screens->windowServerDraws(window); }), this,
               [this, stamp, sight](bool drawn) { judge(stamp, sight, drawn); });
}

// The window server answers off the GUI thread: meanwhile a hide may have begun, and a HUD that
// is going away is not judged (its fading alpha is no failure to appear).
void HUDController::judge(int stamp, const Sight &sight, bool drawn)
{
    if (shown_ != stamp || hiddenAt_ == stamp || !panel_ || state_.strellState().is(StrellState::Case::idle))
        return;
    const QList<QRectF> frames = HudScreens::framesOf(screens_.screens());
    const QStringList problems = HudScreens::problems(sight.visible, sight.alpha, drawn, QRectF(sight.frame), frames);
    if (problems.isEmpty()) {
        failedInARow_ = 0;
        emit checked(stamp, true);
        return;
    }
    ++failedInARow_;
    const qint64 age = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - madeAt_).count();
    HudScreens::logDidNotAppear(problems, failedInARow_, age, int(frames.size()), clock_.wallNow());
    qCCritical(Log::app()).noquote() << QStringLiteral("HUD did not appear: ") + problems.join(QStringLiteral(", "));
    discard();
    make();
    position();
    panel_->setAlpha(1.0);
    panel_->orderFront();
    emit checked(stamp, false);
}

void HUDController::followPointer()
{
    if (!panel_ || !panel_->isVisible() || panel_->alpha() <= 0.0) {
        follower_->stop();
        return;
    }
    if (const std::optional<quint32> id = HudScreens::followPointer(screens_.screens(), screens_.pointer(), anchor_)) {
        anchor_ = id;
        position();
    }
}

void HUDController::screensChanged()
{
    if (panel_ && !panel_->isVisible())
        discard();
    dropVanishedAnchor();
    clock_.singleShot(kSecondLook, this, [this] { dropVanishedAnchor(); });
}

// Clears an anchor whose display is gone, and places a visible panel again.
void HUDController::dropVanishedAnchor()
{
    if (!screenWithId(screens_.screens(), anchor_))
        anchor_.reset();
    if (panel_ && panel_->isVisible())
        position();
}

} // namespace ravlo::shell
