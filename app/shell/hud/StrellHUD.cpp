/*
 * Keeps the dictation's state and shows it with two child widgets, the pill and the bubble above
 * it. A typical setter ignores an unchanged value, stores a new one and calls refresh(), which
 * works out the look from the tables and hands it to both children; a new state may also start the
 * arrival or the nudge. setLevels() and setLivePreview() take shorter ways because each touches
 * one child only. Running animations feed back through signals into layoutParts() or the effects,
 * and shapeSettled() is sent when they end.
 */
#include "StrellHUD.h"

#include "EndOfMovement.h"
#include "HudPill.h"
#include "LivePreview.h"

#include <clock/Clock.h>
#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/motion/MotionValue.h>
#include <ui/motion/UiClock.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/surfaces/BlurFadeEffect.h>
#include <ui/widgets/surfaces/ScaleFadeEffect.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace ravlo::shell {
namespace {

using Case = StrellState::Case;

constexpr std::array<double, 4> kNudgeSteps{8, -6, 3, 0}; // points
// At 70 ms a wait is shorter than the spring's 120 ms response, so a step starts while the last is
// still moving.
constexpr std::chrono::milliseconds kNudgeWait{70};
constexpr ui::Spring kNudgeSpring{0.12, 0.7};
constexpr double kArrivalScale = 0.86;
constexpr double kArrivalBlur = 6;
constexpr double kArrivalOpacity = 0.4;
constexpr double kArrivalOffset = 6;
constexpr double kFade = 6; // the bubble's blur-fade: distance and blur

// The states a dictation arrives into: from any other state the pill arrives again.
bool arrivesInto(const StrellState &state)
{
    return state.is(Case::listening) || state.is(Case::speaking) || state.is(Case::preparing);
}

bool nudges(const StrellState &state)
{
    return state.isError() || (state.isAnnouncement() && state.isWarning());
}

} // namespace

StrellHUD::StrellHUD(const StrellState &initial, QWidget *parent)
    : QWidget(parent), state_(initial), pill_(new HudPill(this)), bubble_(new LivePreview(this)),
      arrivalEffect_(new ui::ScaleFadeEffect(kArrivalScale, kArrivalBlur, kArrivalOpacity, kArrivalOffset)),
      arrival_(new ui::MotionAnimation(ui::Motion::morph, this)), shaking_(new ui::MotionAnimation(kNudgeSpring, this)),
      bubbleFade_(new ui::BlurFadeEffect(0, kFade, kFade)), bubbleIn_(new ui::MotionValue(0, ui::Motion::smooth, this)),
      bubbleHeight_(new ui::MotionValue(0, ui::Motion::smooth, this))
{
    ui::ThemeMode::forceDark(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    // The pill takes ownership of its effect. It is enabled only while an arrival runs, so at rest
    // the pill is painted directly.
    pill_->setGraphicsEffect(arrivalEffect_);
    arrivalEffect_->setEnabled(false);
    arrival_->setStartValue(0.0);
    arrival_->setEndValue(1.0);
    connect(arrival_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { arrivalEffect_->setProgress(value.toDouble()); });
    connect(arrival_, &QAbstractAnimation::finished, this, [this] {
        arrivalEffect_->setEnabled(false);
        emit shapeSettled();
    });

    connect(shaking_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        shownShake_ = value.toDouble();
        layoutParts();
    });
    // A nudge's steps overtake each other; the pill is back in its place when the last ends.
    connect(shaking_, &QAbstractAnimation::finished, this, [this] {
        // shake_ is the current step's target, so a spring that ends early at 8, -6 or 3 stays
        // quiet. A spring cut short by stop() emits no finished at all.
        if (shake_ == 0)
            emit shapeSettled();
    });
    connect(pill_, &HudPill::outlineSettled, this, &StrellHUD::shapeSettled);

    bubble_->setGraphicsEffect(bubbleFade_);
    bubble_->hide();
    connect(bubbleIn_, &ui::MotionValue::valueChanged, this, [this] {
        bubbleFade_->setProgress(bubbleIn_->value());
        bubbleFade_->setEnabled(bubbleIn_->value() < 1);
        // A bubble fading in starts at value 0, so the target counts too; one fading out has
        // target 0 and stays visible until its value is 0.
        bubble_->setVisible(bubbleIn_->value() > 0 || bubbleIn_->target() > 0);
    });
    connect(bubbleHeight_, &ui::MotionValue::valueChanged, this, &StrellHUD::layoutParts);
    const auto settled = [this] { emit shapeSettled(); };
    atEndOfMovement(bubbleIn_, this, settled);
    atEndOfMovement(bubbleHeight_, this, settled);

    resize(sizeHint());
    refresh(false);
}

StrellHUD::~StrellHUD() = default;

// --- inputs ---

void StrellHUD::setState(const StrellState &state)
{
    if (state == state_)
        return;
    // Idle to listening is an arrival and listening to speaking is none, so the old state is still
    // needed after state_ is overwritten.
    const StrellState old = state_;
    state_ = state;
    if (nudges(state))
        nudge();
    if (!arrivesInto(old) && arrivesInto(state))
        arrive();
    refresh(true);
}

void StrellHUD::setLevels(const QList<float> &levels)
{
    levels_ = levels;
    pill_->setLevel(voiceLevel(), glowOpacity());
}

void StrellHUD::setLevel(double level)
{
    setLevels({float(level)});
}

void StrellHUD::setHandsFree(bool handsFree)
{
    if (handsFree == handsFree_)
        return;
    handsFree_ = handsFree;
    refresh(true);
}

void StrellHUD::setLivePreview(const QString &text, int settled)
{
    if (text == preview_ && settled == settled_)
        return;
    preview_ = text;
    settled_ = settled;
    refreshBubble(true);
}

void StrellHUD::setDictatingInto(const std::optional<QString> &appName)
{
    if (appName == appName_)
        return;
    appName_ = appName;
    refresh(true);
}

void StrellHUD::setDictatingIntoPractice(bool practice)
{
    if (practice == practice_)
        return;
    practice_ = practice;
    refresh(true);
}

void StrellHUD::setTrigger(const QString &title, const QString &key)
{
    if (title == triggerTitle_ && key == triggerKey_)
        return;
    triggerTitle_ = title;
    triggerKey_ = key;
    refresh(true);
}

void StrellHUD::setTranscribesInAppBuild(bool inApp)
{
    if (inApp == inAppBuild_)
        return;
    // Set before the calls below, since columnHeight() and showsBubble() read it. The signal comes
    // last, so a listener finds the widget at its new size.
    inAppBuild_ = inApp;
    refresh(false);
    resize(sizeHint());
    emit fittingSizeChanged();
}

void StrellHUD::setSmallEdition(bool small)
{
    if (small == smallEdition_)
        return;
    smallEdition_ = small;
    refresh(false);
    resize(sizeHint());
    emit fittingSizeChanged();
}

// --- the tables ---

double StrellHUD::voiceLevel() const
{
    if (!state_.isRecording() || levels_.isEmpty())
        return 0;
    // Of 0.9, 0.2, 0.4, 0.3 only the last three count, giving 0.4. Three or fewer values are all
    // used.
    const auto from = levels_.size() > 3 ? levels_.end() - 3 : levels_.begin();
    const float highest = *std::max_element(from, levels_.end());
    if (std::isnan(highest) || highest < 0)
        return 0;
    return std::min(double(highest), 1.0);
}

QString StrellHUD::labelText() const
{
    switch (state_.kind()) {
    case Case::idle:
        return triggerTitle_;
    case Case::listening:
        return QStringLiteral("Listening");
    case Case::speaking:
        // The name needs the in-application build, no practice and a name that is not empty; when
        // one of these fails the label is the same as for listening.
        if (inAppBuild_ && !practice_ && appName_ && !appName_->isEmpty())
            return QStringLiteral("Writing in ") + *appName_;
        return QStringLiteral("Listening");
    case Case::preparing:
        return QStringLiteral("Waking up");
    case Case::transcribing:
        return QStringLiteral("Writing");
    case Case::inserting:
        return QStringLiteral("Done");
    case Case::announcing:
    case Case::error:
        return state_.text();
    }
    return {};
}

bool StrellHUD::labelDimmed() const
{
    return state_.is(Case::idle);
}

StrellHUD::Mark StrellHUD::mark() const
{
    switch (state_.kind()) {
    case Case::inserting:
        return Mark::Done;
    case Case::announcing:
        return state_.isWarning() ? Mark::AmberDot : Mark::Done;
    case Case::error:
        return Mark::AmberDot;
    default:
        return Mark::Orb;
    }
}

ui::AuraMood StrellHUD::mood() const
{
    switch (state_.kind()) {
    case Case::listening:
    case Case::speaking:
        return ui::AuraMood::Listening;
    case Case::transcribing:
        return ui::AuraMood::Writing;
    case Case::error:
        return ui::AuraMood::Attention;
    case Case::announcing:
        return state_.isWarning() ? ui::AuraMood::Attention : ui::AuraMood::Calm;
    default:
        return ui::AuraMood::Calm;
    }
}

double StrellHUD::glowOpacity() const
{
    switch (state_.kind()) {
    case Case::announcing:
    case Case::error:
        return 0.24;
    case Case::listening:
    case Case::speaking:
        // From 0.30 in silence to 0.75 at full voice; a level of 0.4 gives 0.30 + 0.18 = 0.48.
        return 0.30 + 0.45 * voiceLevel();
    case Case::transcribing:
        return 0.28;
    default:
        return 0.14;
    }
}

bool StrellHUD::showsHint() const
{
    return handsFree_ && state_.isRecording();
}

bool StrellHUD::showsBubble() const
{
    // Transcribing counts too, so the words stay up after recording ends until the state moves on.
    const bool preview = state_.isRecording() || state_.is(Case::transcribing);
    return !preview_.isEmpty() && preview && !practice_ && reservesTranscriptSpace();
}

// --- size and place ---

int StrellHUD::reservedHeightFor(double bubbleHeight)
{
    if (!std::isfinite(bubbleHeight) || bubbleHeight <= 0)
        return kFallbackReservedHeight;
    return int(std::ceil(bubbleHeight + kSpacing + kPillHeight));
}

int StrellHUD::reservedHeight()
{
    // The first result stays for the life of the process, the fallback included, so the first call
    // has to come after the QGuiApplication exists.
    static const int height = [] {
        // Five characters 220 times make 1100, just what split() keeps without cutting; wide
        // letters in short words fill many lines.
        const QString tallest = QStringLiteral("mmmm ").repeated(LivePreview::kKeeping / 5);
        return reservedHeightFor(LivePreview::heightFor(tallest, int(tallest.size())));
    }();
    return height;
}

int StrellHUD::columnHeight() const
{
    return reservesTranscriptSpace() ? reservedHeight() : kPillHeight;
}

QRect StrellHUD::columnRect() const
{
    return {kRoom.left(), kRoom.top(), kWidth, columnHeight()};
}

QSize StrellHUD::sizeHint() const
{
    return QSize(kWidth, columnHeight()).grownBy(kRoom);
}

QRect StrellHUD::pillRect() const
{
    const QRect column = columnRect();
    const QSize size = pill_->pillSize();
    // QRect::bottom() is the last row inside, hence the + 1. A pill 200 wide starts at 24 + (468 -
    // 200) / 2 = 158.
    return {column.left() + (kWidth - size.width()) / 2, column.bottom() + 1 - kPillHeight, size.width(), kPillHeight};
}

void StrellHUD::layoutParts()
{
    const QRect column = columnRect();
    const int pillTop = column.bottom() + 1 - kPillHeight;
    // The pill's widget spans the view's width; the pill is centred in it, so the nudge moves it.
    pill_->setGeometry(QRect(int(std::lround(shownShake_)), pillTop - HudPill::kRoomAbove, width(),
                             kPillHeight + HudPill::kRoomAbove + HudPill::kRoomBelow));
    // In the pill widget's own coordinates this is the pill's bottom centre, so an arriving pill
    // grows up from its base.
    arrivalEffect_->setAnchor(QPointF(width() / 2.0, HudPill::kRoomAbove + kPillHeight));

    const double height = std::max(bubbleHeight_->value(), 0.0);
    const int bottom = pillTop - kSpacing;
    const int top = bottom - int(std::lround(height));
    // The room added here is the room LivePreview::bubbleRect() takes off again, so the bubble
    // itself gets exactly this rectangle.
    bubble_->setGeometry(QRect(column.left(), top, kWidth, bottom - top).marginsAdded(LivePreview::kRoom));
    // The bubble's room below is 14 and the gap 11, so the two widgets overlap; the bubble is
    // painted on top.
    bubble_->raise();
}

void StrellHUD::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

// --- reactions ---

void StrellHUD::refresh(bool animated)
{
    HudPill::Look look;
    look.label = labelText();
    look.dimmed = labelDimmed();
    look.mark = mark();
    look.mood = mood();
    look.hint = showsHint();
    look.key = triggerKey_;
    pill_->setLook(look, animated);
    pill_->setLevel(voiceLevel(), glowOpacity());
    bubble_->setTint(ui::auraTint(look.mood));
    refreshBubble(animated);
    layoutParts();
}

void StrellHUD::refreshBubble(bool animated)
{
    const bool shown = showsBubble();
    // A bubble that goes away keeps its last text and height, so it fades out with its words still
    // in it.
    if (shown) {
        bubble_->setText(preview_, settled_);
        const double height = LivePreview::heightFor(preview_, settled_);
        // A bubble coming in takes its height at once and only fades in.
        if (animated && bubbleIn_->target() > 0)
            bubbleHeight_->animateTo(height);
        else
            bubbleHeight_->setNow(height);
    }
    // The target is changed only after the check above, which needs the old one to tell a bubble
    // coming in from one already shown.
    const double target = shown ? 1 : 0;
    if (animated)
        bubbleIn_->animateTo(target);
    else
        bubbleIn_->setNow(target);
    bubbleFade_->setProgress(bubbleIn_->value());
    bubbleFade_->setEnabled(bubbleIn_->value() < 1);
    bubble_->setVisible(bubbleIn_->value() > 0 || target > 0);
    layoutParts();
}

void StrellHUD::arrive()
{
    // Not arrived for an instant, then springing back to arrived.
    arrived_ = false;
    // start() does nothing on a running animation, so an arrival during an arrival must be stopped
    // first.
    arrival_->stop();
    arrivalEffect_->setProgress(0);
    arrivalEffect_->setEnabled(true);
    arrived_ = true;
    arrival_->start();
}

bool StrellHUD::isArriving() const
{
    return arrival_->state() == QAbstractAnimation::Running;
}

double StrellHUD::arrivalProgress() const
{
    return isArriving() ? arrivalEffect_->progress() : 1.0;
}

void StrellHUD::nudge()
{
    // A nudge during a nudge starts the shake afresh; the older one's pending wait is dropped.
    ++nudgeRun_;
    nudgeStep_ = 0;
    nudgeStep();
}

// Called at 0, 70, 140 and 210 ms it sets the targets 8, -6, 3 and 0; the call at 280 ms finds no
// step left and ends the nudge. isNudging() is thus still true while the pill springs home.
void StrellHUD::nudgeStep()
{
    if (nudgeStep_ < 0)
        return;
    if (nudgeStep_ >= int(kNudgeSteps.size())) {
        nudgeStep_ = -1;
        return;
    }
    shake_ = kNudgeSteps[std::size_t(nudgeStep_)];
    shaking_->stop();
    // Starts from where the pill is drawn now, not from the last target, so an overtaken step
    // causes no jump.
    shaking_->setStartValue(shownShake_);
    shaking_->setEndValue(shake_);
    shaking_->start();
    ++nudgeStep_;
    // Without the number, two chains of waits would both advance nudgeStep_ and a restarted shake
    // would run too fast.
    const int run = nudgeRun_;
    ui::uiClock().singleShot(kNudgeWait, this, [this, run] {
        if (run == nudgeRun_)
            nudgeStep();
    });
}

} // namespace ravlo::shell
