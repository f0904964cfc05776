#include "HUDController.h"

#include "HUDPlacement.h"
#include "HUDWindow.h"
#include "HudScreens.h"

#include <core/base/DictationLog.h>
#include <core/base/Log.h>
#include <core/state/AppState.h>
#include <ui/motion/MotionAnimation.h>

#include <clock/Timer.h>
#include <screens/Screens.h>
#include <tasks/Tasks.h>

#include <QStringList>

namespace ravlo::shell {
namespace {

QString &lastDecisionText()
{
    static QString text;
    return text;
}

void appendToDictationLog(const QString &line)
{
    detached(Pool::work, [line] { DictationLog::append(line, DictationLog::location(), DictationLog::kSizeLimit); });
}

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
                             QObject *parent)
    : QObject(parent), state_(state), clock_(clock), screens_(screens), panels_(std::move(panels)),
      madeAt_(clock.now()), follower_(clock.createTimer(this)),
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
    return lastDecisionText();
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
    if (newDictation || !up) {
        const QString description = chooseScreen();
        if (newDictation && !description.isEmpty())
            appendToDictationLog(HudScreens::decisionLine(description, clock_.wallNow()));
    }
    ++shown_;
    position();
    if (!follower_->isActive())
        follower_->start(kFollowEvery);
    fadeIn();
    clock_.singleShot(kCheckAfter, this, [this, stamp = shown_] { verify(stamp); });
}

void HUDController::hide()
{
    follower_->stop();
    if (!panel_)
        return;
    fadeOut();
}

void HUDController::fadeIn()
{
    fade_->stop();
    fading_ = Fade::in;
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

QString HUDController::chooseScreen()
{
    const HudScreens::Choice choice = HudScreens::choose(screens_.screens(), screens_.pointer(), {});
    anchor_ = HudScreens::displayID(choice.screen);
    lastDecisionText() = choice.description;
    return choice.description;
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
        chooseScreen();
        screen = screenWithId(screens_.screens(), anchor_);
        if (!screen) {
            // No id to anchor to (an unnamed output): the choice itself, unanchored.
            const HudScreens::Choice choice = HudScreens::choose(screens_.screens(), screens_.pointer(), {});
            screen = choice.screen;
        }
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
    // The panel as it is now; the window server is asked off the GUI thread (a round trip,
    // bounded), and the verdict is taken back here.
    Sight sight{panel_->isVisible(), panel_->alpha(), panel_->frame()};
    Screens *screens = &screens_;
    const quint64 window = panel_->windowId();
    continueOn(detached(Pool::work, [screens, window] { return screens->windowServerDraws(window); }), this,
               [this, stamp, sight](bool drawn) { judge(stamp, sight, drawn); });
}

void HUDController::judge(int stamp, const Sight &sight, bool drawn)
{
    if (shown_ != stamp || !panel_ || state_.strellState().is(StrellState::Case::idle))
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
    appendToDictationLog(
        HudScreens::didNotAppearLine(problems, failedInARow_, age, int(frames.size()), clock_.wallNow()));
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
