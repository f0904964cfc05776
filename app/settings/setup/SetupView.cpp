/*
 * Builds the setup window's content and keeps it in line with the application state. Account and
 * grant changes go to followStep, which compares the due step with step_ and, when they differ,
 * updates the step bar, page, aura height and mood. Dictation changes reach followMood alone. The
 * aura is a child outside the layout: auraHeight_ animates its height, and placeAura turns each
 * value into a geometry along the bottom edge.
 */
#include "SetupView.h"

#include "PageStage.h"
#include "PrivacyLine.h"
#include "SetUpStep.h"
#include "SetupAura.h"
#include "StepBar.h"
#include "StepTitle.h"

#include <core/state/AppState.h>
#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/aura/LiveWhileVisible.h>
#include <ui/widgets/cards/BrandWordmark.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravlo::settings {

namespace {
constexpr double kSlide = 24;
constexpr double kHeaderOrbSize = 22;
constexpr int kHeaderOrbFrame = 26;
constexpr double kWordmarkSize = 13;
// Between the account step's title and its form.
constexpr int kFormGap = 20;
} // namespace

// step_ is declared before auraHeight_ and so is initialised first, which lets the starting aura
// height be read from it.
SetupView::SetupView(AppState &state, Launcher &launcher, AccountFormMaker makeAccountForm,
                     ShortcutPractice::PickerMaker makePicker, QWidget *parent)
    : QWidget(parent), state_(state), launcher_(launcher), makeAccountForm_(std::move(makeAccountForm)),
      makePicker_(std::move(makePicker)), step_(effectiveStep(state)), pages_(new PageStage(kSlide)),
      aura_(new SetupAura(this)), auraHeight_(new ui::MotionValue(auraHeight(step_), ui::Motion::drift(), this))
{
    setFixedSize(kWidth, kHeight);
    ui::ThemeMode::forceDark(this);
    ui::LiveWhileVisible::attach(this);
    // Puts the aura at the bottom of the stacking order, so the header and pages are drawn over
    // it.
    aura_->lower();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(pages_, 1);
    // The first page, mood and aura position are set by hand, since the connections below act on
    // later changes only.
    pages_->setPage(makePage(step_));
    followMood();
    placeAura();

    connect(&state_, &AppState::accountChanged, this, &SetupView::followStep);
    connect(&state_, &AppState::permissionsGrantedChanged, this, &SetupView::followStep);
    connect(&state_, &AppState::strellStateChanged, this, &SetupView::followMood);
    connect(auraHeight_, &ui::MotionValue::valueChanged, this, &SetupView::placeAura);
    // Grants can be changed in another application, so they are read again on return. A change
    // then arrives through permissionsGrantedChanged.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState now) {
        if (now == Qt::ApplicationActive)
            state_.refreshPermissions();
    });
}

SetupStep SetupView::effectiveStep(AppState &state)
{
    // With nothing due there is still a page to show, so finishing setup does not by itself
    // replace the practice page.
    return currentSetupStep(state).value_or(SetupStep::setUp);
}

ui::AuraMood SetupView::moodFor(SetupStep step, const StrellState &state)
{
    // Recording during the account step leaves the aura calm; dictation counts on the set-up step
    // alone.
    if (step != SetupStep::setUp)
        return ui::AuraMood::Calm;
    if (state.isRecording())
        return ui::AuraMood::Listening;
    if (state.is(StrellState::Case::transcribing))
        return ui::AuraMood::Writing;
    return ui::AuraMood::Calm;
}

double SetupView::auraHeight(SetupStep step)
{
    return step == SetupStep::setUp ? 320 : 230.4;
}

QString SetupView::accountTitle(Edition::Kind edition)
{
    return edition == Edition::Kind::Enterprise ? QStringLiteral("Sign in")
                                                : QStringLiteral("Sign in or create an account");
}

double SetupView::auraHeightNow() const
{
    return auraHeight_->value();
}

QWidget *SetupView::page() const
{
    return pages_->page();
}

SetUpStep *SetupView::setUpStep() const
{
    // Null while the account page is shown.
    return qobject_cast<SetUpStep *>(pages_->page());
}

QWidget *SetupView::makeHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(40, 44, 40, 8);
    row->setSpacing(12);
    // The orb widget is its own 26 × 26 frame, a child of the header, which its halo may spread
    // over.
    auto *orb = new ui::AuraOrb(header);
    orb->setMood(ui::AuraMood::Calm);
    orb->setLevel(0);
    orb->setOrbSize(kHeaderOrbSize);
    orb->setFixedSize(kHeaderOrbFrame, kHeaderOrbFrame);
    row->addWidget(orb, 0, Qt::AlignVCenter);
    row->addWidget(new ui::BrandWordmark(kWordmarkSize, false), 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Sets bar_, which followStep uses without a null check, so the header has to be built before
    // any step change is followed.
    bar_ = new StepBar(step_);
    row->addWidget(bar_, 0, Qt::AlignVCenter);
    return header;
}

QWidget *SetupView::makePage(SetupStep step)
{
    if (step == SetupStep::account)
        return makeAccountPage();
    auto *setUp = new SetUpStep(state_, launcher_, makePicker_);
    connect(setUp, &SetUpStep::done, this, &SetupView::done);
    return setUp;
}

QWidget *SetupView::makeAccountPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new StepTitle(accountTitle(Edition::current()), std::nullopt);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(40, 24, 40, 0);
    titleRow->addWidget(title);
    column->addLayout(titleRow);
    column->addWidget(makeAccountFormArea(), 1);
    // Room between the form's cut edge and the privacy line, so that a scrolled form never
    // seems to run into it.
    column->addSpacing(kFormGap);
    auto *privacyRow = new QHBoxLayout;
    privacyRow->setContentsMargins(40, 0, 40, 28);
    privacyRow->addWidget(new PrivacyLine);
    column->addLayout(privacyRow);
    return page;
}

// The form grows as the user opens its sections; past the room between the title and the
// privacy line it scrolls, on the window's ground, under the wheel and as the focus moves (no bar
// is drawn: the cut edge above the privacy line shows there is more).
QWidget *SetupView::makeAccountFormArea()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(40, kFormGap, 40, kFormGap);
    column->setSpacing(0);
    // The maker hands over ownership; release() gives it up because the layout makes the form a
    // child of content, which then deletes it.
    if (makeAccountForm_)
        column->addWidget(makeAccountForm_().release());
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets content take the viewport's width and grow past its height when the form needs more,
    // which is what makes it scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has to come before the background calls below: setWidget switches content's
    // autoFillBackground on, and would undo them if it came later.
    scroll->setWidget(content);
    // QScrollArea fills its viewport and the widget it is given with the style's day colours.
    content->setAutoFillBackground(false);
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->viewport()->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void SetupView::followStep()
{
    const SetupStep step = effectiveStep(state_);
    // An unchanged step keeps its page, and with it the form's contents or the asked flags of
    // SetUpStep. A grant taken back during the set-up step ends here, as SetUpStep swaps its own
    // page.
    if (step == step_)
        return;
    // Stored before the rest, because followMood reads step_ and would otherwise choose the mood
    // of the step being left.
    step_ = step;
    bar_->setCurrent(step_);
    pages_->setPage(makePage(step_));
    // Going from the account step to the set-up step this runs from 230.4 to 320, and placeAura
    // follows through valueChanged.
    auraHeight_->animateTo(auraHeight(step_));
    followMood();
}

void SetupView::followMood()
{
    aura_->setMood(moodFor(step_, state_.strellState()));
}

void SetupView::placeAura()
{
    // Rounded to whole pixels and measured up from the bottom: 230.4 becomes 230, so in a view 640
    // high the aura's top is at 410.
    const int height = int(std::lround(auraHeight_->value()));
    aura_->setGeometry(0, this->height() - height, width(), height);
}

void SetupView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAura();
}

void SetupView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole view with the colour the aura's veil starts from, so no edge shows where the
    // aura begins.
    painter.fillRect(rect(), SetupAura::ground());
}

} // namespace ravlo::settings
