/*
 * Builds the welcome card and keeps it in step with a trigger. The constructor lays out a content
 * column and a footer over a hand-placed glow, then showCard() fills in the texts and hands the
 * trigger to the demonstration. From then on the demonstration drives the light: each onChanged()
 * reaches setLit(), which sets the glow's mood and emits litChanged(). The first show that is not
 * spontaneous also runs a one-time entrance through a temporary graphics effect.
 */
#include "TourView.h"

#include "KeyDemo.h"
#include "TourGlow.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/EmberButton.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/surfaces/Appear.h>
#include <ui/widgets/surfaces/PageInEffect.h>
#include <ui/widgets/text/TextBlock.h>

#include <QBoxLayout>
#include <QPainter>
#include <QShowEvent>

#include <cmath>

namespace ravlo::settings {
namespace {

// The demonstration's place: 56 points above its row and 28 below it, of which the room the
// demonstration keeps around its row for the orb's halo is already part.
constexpr int kAboveDemo = 56 - KeyDemo::kBleed;
// With kBleed at 28 the spacings are 28 above and 0 below; a kBleed over 28 would make this one
// negative.
constexpr int kBelowDemo = 28 - KeyDemo::kBleed;
constexpr int kBelowTitle = 10;
constexpr int kBelowBody = 18;
constexpr int kFooterSide = 36;
constexpr int kFooterBottom = 32;
constexpr int kFooterSpacing = 12;

} // namespace

QList<TourView::Card> TourView::Card::all(const Trigger &trigger)
{
    // The view takes front() of this list, so it must not be empty.
    return {Card{trigger.action() + QStringLiteral(", then talk"), trigger.finish(), {}, trigger}};
}

// The glow is created before the content and the footer, and Qt stacks later siblings higher, so
// it stays behind them. showCard() comes last because it uses the widgets made by makeContent().
TourView::TourView(const Trigger &trigger, QWidget *parent)
    : QWidget(parent), trigger_(trigger), card_(Card::all(trigger).front()), glow_(new TourGlow(this))
{
    ui::ThemeMode::forceDark(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // setLit() ignores a value equal to lit_, which starts true, so the first mood has to be set
    // here.
    glow_->setMood(ui::AuraMood::Listening);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeContent(), 1);
    column->addWidget(makeFooter());
    resize(kSize);
    showCard();
}

TourView::~TourView() = default;

QWidget *TourView::makeContent()
{
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    auto *stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    demo_ = new KeyDemo(trigger_, content_);
    connect(demo_, &KeyDemo::onChanged, this, &TourView::setLit);
    title_ = new ui::TextBlock(QString(), ui::uiFont(30, QFont::DemiBold, false, -0.6), ui::Palette::ink, 0, content_);
    title_->setCentered(true, ui::TextBlock::Centring::Text);
    title_->setObjectName(QStringLiteral("title"));
    body_ = new ui::TextBlock(QString(), ui::uiFont(15), ui::Palette::ink2, 0, content_);
    body_->setCentered(true, ui::TextBlock::Centring::Text);
    body_->setLineSpacing(3);
    body_->setMaxLineWidth(kBodyWidth);
    body_->setObjectName(QStringLiteral("body"));

    // A spacing of 28, the demonstration's 132 and a spacing of 0 put the title at 160, the same
    // as 56 + 76 + 28 counted from the row itself.
    stack->addSpacing(kAboveDemo);
    stack->addWidget(demo_);
    stack->addSpacing(kBelowDemo);
    stack->addWidget(title_);
    stack->addSpacing(kBelowTitle);
    stack->addWidget(body_);
    stack->addSpacing(kBelowBody);
    stack->addStretch(1);

    ui::appear(demo_, 0);
    ui::appear(title_, 1);
    ui::appear(body_, 2);
    return content_;
}

QWidget *TourView::makeFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    skip_ = new ui::LinkButton(QStringLiteral("Skip"), ui::Palette::ink, footer);
    connect(skip_, &ui::LinkButton::clicked, this, &TourView::finished);
    // On the last card Skip keeps its place but is not there: not drawn, no click, no focus.
    QSizePolicy kept = skip_->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    skip_->setSizePolicy(kept);
    skip_->hide();
    start_ = new ui::EmberButton(QStringLiteral("Start dictating"), true, footer);
    connect(start_, &ui::EmberButton::clicked, this, &TourView::finished);

    // The ember button is larger than its capsule by its glow's room: the capsule keeps the
    // footer's distances from the edges.
    const QMargins glow = start_->contentsMargins();
    auto *row = new QHBoxLayout(footer);
    // A glow room of 20 at the bottom gives a margin of 32 − 20 = 12; one larger than the footer's
    // distance gives 0.
    row->setContentsMargins(kFooterSide, 0, std::max(kFooterSide - glow.right(), 0),
                            std::max(kFooterBottom - glow.bottom(), 0));
    row->setSpacing(kFooterSpacing);
    // Skip centred on the capsule's line, not on the button's glow room.
    auto *skipBand = new QVBoxLayout;
    skipBand->setContentsMargins(0, glow.top(), 0, glow.bottom());
    skipBand->addWidget(skip_, 0, Qt::AlignVCenter | Qt::AlignLeft);
    row->addLayout(skipBand);
    row->addStretch(1);
    row->addWidget(start_, 0, Qt::AlignVCenter);
    return footer;
}

void TourView::setTrigger(const Trigger &trigger)
{
    // An equal trigger needs no check here: the texts are set again and the demonstration returns
    // early, so its script runs on.
    trigger_ = trigger;
    card_ = Card::all(trigger).front();
    showCard();
}

void TourView::showCard()
{
    // The trigger goes in before the demonstration is made visible, so that its script starts with
    // the right caps.
    if (card_.demonstrates)
        demo_->setTrigger(*card_.demonstrates);
    demo_->setVisible(card_.demonstrates.has_value());
    title_->setText(card_.title);
    body_->setText(card_.body);
}

void TourView::setLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    glow_->setMood(lit ? ui::AuraMood::Listening : ui::AuraMood::Calm);
    emit litChanged(lit);
}

void TourView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // WA_OpaquePaintEvent stops Qt from clearing the widget first, so the whole rectangle has to
    // be filled here.
    painter.fillRect(rect(), kGround.color());
}

void TourView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The glow is in no layout. 176.4 rounds up to 177, so at a height of 420 it starts at 243.
    const int glowHeight = int(std::ceil(TourGlow::kHeight));
    glow_->setGeometry(0, height() - glowHeight, width(), glowHeight);
}

void TourView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // paging_ is not reset after the run, so it doubles as the mark that the entrance has been
    // played. Spontaneous shows come from the window system, such as a restore from minimised.
    if (!paging_ && !event->spontaneous())
        pageIn();
}

// The content comes in from below once, the first time the view is shown; at rest it draws
// without the effect.
void TourView::pageIn()
{
    pageIn_ = new ui::PageInEffect(0.0, true);
    content_->setGraphicsEffect(pageIn_);
    paging_ = new ui::MotionAnimation(ui::Motion::smooth, this);
    paging_->setStartValue(0.0);
    paging_->setEndValue(1.0);
    connect(paging_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (pageIn_)
            pageIn_->setProgress(value.toDouble());
    });
    connect(paging_, &QAbstractAnimation::finished, this, [this] {
        // Setting another effect deletes the old one, so pageIn_ is cleared as well and a late
        // value finds nothing to write to.
        if (content_->graphicsEffect() == pageIn_)
            content_->setGraphicsEffect(nullptr);
        pageIn_ = nullptr;
    });
    paging_->start();
}

} // namespace ravlo::settings
