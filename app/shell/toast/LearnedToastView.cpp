/*
 * Draws one toast as a small widget tree: a body holding shadow, glow and card, and a card holding
 * the mark, the words and, for a learned pair, the Undo button. The constructor fills the card
 * first, then measures it to size everything around it, and finally prepares a spring that drives
 * the scale, blur and fade effect on the body. The first show event starts that spring. An
 * accessibility factory presents the view as one named group and hides the decorative parts, while
 * pointer and button events leave as signals.
 */
#include "LearnedToastView.h"

#include "DarkPillButton.h"
#include "NotedRing.h"
#include "ToastCard.h"
#include "ToastWords.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/AuraMood.h>
#include <ui/tokens/ColorPair.h>
#include <ui/tokens/PlainText.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/aura/AuraOrbCanvas.h>
#include <ui/widgets/surfaces/OutsideShadow.h>
#include <ui/widgets/surfaces/ScaleFadeEffect.h>
#include <ui/widgets/surfaces/SoftGlow.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>

namespace ravlo::shell {
namespace {

// Marks the widgets that assistive technology is told nothing about: the toast's label says
// what they show.
constexpr char kDecorative[] = "ravloToastDecoration";

// The toast: one group, named by the view's accessible name.
class ToastAccessible final : public QAccessibleWidget {
public:
    explicit ToastAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

// A decoration: invisible, without a role or children.
class DecorationAccessible final : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        // Keeps the state Qt works out for the widget and overrides two flags, so a screen reader
        // neither announces the decoration nor stops on it.
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

// The view is tested first because it is a QWidget too. Null leaves the object to the other
// factories; an unmarked widget gets there because its missing property reads as false.
QAccessibleInterface *toastFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<LearnedToastView *>(object))
        return new ToastAccessible(view);
    if (auto *widget = qobject_cast<QWidget *>(object); widget && widget->property(kDecorative).toBool())
        return new DecorationAccessible(widget);
    return nullptr;
}

void markDecorative(QWidget *widget)
{
    // Has to be set before assistive technology first asks for the widget: Qt caches the interface
    // it creates, so a later mark would not change it.
    widget->setProperty(kDecorative, true);
}

} // namespace

// The initialisers run in the order the header declares the members, and later siblings stack on
// top: shadow lowest, then glow, then card. Reordering the declarations would change what covers
// what.
LearnedToastView::LearnedToastView(const QString &heard, const QString &meant, bool noted, QWidget *parent)
    : QWidget(parent), heard_(heard), meant_(meant), noted_(noted), body_(new QWidget(this)),
      shadow_(new ui::OutsideShadow(body_)), glow_(new ui::SoftGlow(body_)), card_(new ToastCard(body_)),
      effect_(new ui::ScaleFadeEffect(kFromScale, kFromBlur, 0.0, 0.0)),
      appearing_(new ui::MotionAnimation(ui::Motion::lively, this))
{
    // A function-local static installs the factory once per process, with the first view;
    // otherwise every new toast would add another one.
    static const bool installed = [] {
        QAccessible::installFactory(toastFactory);
        return true;
    }();
    (void)installed;

    ui::ThemeMode::forceDark(this);
    setAccessibleName(accessibleLabel(heard_, meant_, noted_));
    setFocusPolicy(Qt::NoFocus);
    buildCard();
    // Needs the finished row, since all geometry comes from the card's size hint.
    placeParts();

    effect_->setProgress(0.0);         // not yet appeared
    body_->setGraphicsEffect(effect_); // owned by the body from here
    appearing_->setStartValue(0.0);
    appearing_->setEndValue(1.0);
    connect(appearing_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showProgress(value.toDouble()); });
    // At rest the content is drawn as it is, without the effect's pixmap.
    connect(appearing_, &QAbstractAnimation::finished, this, [this] { effect_->setEnabled(false); });
}

LearnedToastView::~LearnedToastView() = default;

QString LearnedToastView::titleFor(bool noted)
{
    return noted ? QStringLiteral("Noted · once more and it's learned") : QStringLiteral("Learned");
}

QString LearnedToastView::accessibleLabel(const QString &heard, const QString &meant, bool noted)
{
    if (noted)
        return QStringLiteral("Noted: ") + heard + QStringLiteral(" to ") + meant +
               QStringLiteral(". Correct it once more to learn it.");
    return QStringLiteral("Learned: ") + heard + QStringLiteral(" to ") + meant;
}

QString LearnedToastView::undoHelp(const QString &heard, const QString &meant)
{
    return QStringLiteral("Stop changing \"") + heard + QStringLiteral("\" to \"") + meant +
           QStringLiteral("\". You can switch it back on in Your words.");
}

QString LearnedToastView::undoAccessibleName(const QString &meant)
{
    return QStringLiteral("Undo: don't learn ") + meant;
}

// Sets either ring_ or orb_, and undo_ only for a learned pair; the pointers left out stay null,
// so callers of the accessors must check them.
void LearnedToastView::buildCard()
{
    auto *row = new QHBoxLayout(card_);
    row->setContentsMargins(cardPadding());
    row->setSpacing(kSpacing);

    QWidget *mark = nullptr;
    if (noted_) {
        ring_ = new NotedRing(card_);
        mark = ring_;
    } else {
        orb_ = new ui::AuraOrb(card_);
        orb_->setMood(ui::AuraMood::Learned);
        orb_->setLevel(0);
        orb_->setOrbSize(kOrbSize);
        orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A canvas that sits directly on the card is not reached by marking the orb, so it is
        // marked separately. This has to come after the orb has been created.
        for (ui::AuraOrbCanvas *canvas : card_->findChildren<ui::AuraOrbCanvas *>(Qt::FindDirectChildrenOnly))
            markDecorative(canvas);
        mark = orb_;
    }
    // Both kinds of mark take the same square, so in a left-to-right layout the words start at the
    // same place in either toast: 9 + 28 + 12 = 49 points from the card's left edge.
    mark->setFixedSize(kMarkSize, kMarkSize);
    markDecorative(mark);
    row->addWidget(mark, 0, Qt::AlignVCenter);

    words_ = new ToastWords(titleFor(noted_), heard_, meant_, card_);
    markDecorative(words_);
    row->addWidget(words_, 0, Qt::AlignVCenter);

    if (!noted_) {
        undo_ = new DarkPillButton(QStringLiteral("Undo"), card_);
        undo_->setToolTip(ui::plainToolTip(undoHelp(heard_, meant_)));
        undo_->setAccessibleName(undoAccessibleName(meant_));
        connect(undo_, &QAbstractButton::clicked, this, &LearnedToastView::undoClicked);
        row->addWidget(undo_, 0, Qt::AlignVCenter);
    }
}

QMargins LearnedToastView::cardPadding() const
{
    return {9, 8, noted_ ? 18 : 9, 8};
}

QRect LearnedToastView::cardRect() const
{
    return card_->geometry();
}

QSize LearnedToastView::sizeHint() const
{
    // A card of 200 by 44 gives a view of 200 + 34 + 34 = 268 by 44 + 26 + 42 = 112.
    return card_->sizeHint().grownBy(kRoom);
}

void LearnedToastView::placeParts()
{
    const QSize cardSize = card_->sizeHint();
    card_->setGeometry(QRect(QPoint(kRoom.left(), kRoom.top()), cardSize));
    card_->layout()->activate(); // places the row now, also while the view is not shown
    // The view is resized before rect() is read below. Body, shadow and glow then all start at the
    // view's origin, so cardRect() is valid in the coordinates of each of them.
    resize(cardSize.grownBy(kRoom));
    body_->setGeometry(rect());
    shadow_->setGeometry(body_->rect());
    glow_->setGeometry(body_->rect());

    const QPainterPath shape = ui::roundedRect(QRectF(cardRect()), ToastCard::kCornerRadius);
    QColor tint = ui::auraTint(noted_ ? ui::AuraMood::Calm : ui::AuraMood::Learned);
    tint.setAlphaF(float(kGlowOpacity));
    // The glow is lowered by moving its shape, the shadow below by its own vertical offset; both
    // start from the same card outline.
    glow_->setShape(shape.translated(0, kGlowDown));
    glow_->setColor(tint);
    glow_->setRadius(kGlowRadius);
    shadow_->setShape(shape);
    shadow_->setColor(ui::rgb(0x000000, kShadowOpacity));
    shadow_->setRadius(kShadowRadius);
    shadow_->setY(kShadowDown);

    // Converted to QRectF because its bottom is the true edge: a card at 26 with height 44 ends at
    // 70, where QRect::bottom() would give 69.
    const QRectF card(cardRect());
    effect_->setAnchor(QPointF(card.center().x(), card.bottom()));
}

double LearnedToastView::appearProgress() const
{
    return effect_->progress();
}

bool LearnedToastView::isAppearing() const
{
    return appearing_->state() == QAbstractAnimation::Running;
}

void LearnedToastView::appear()
{
    if (shown_)
        return;
    // Never reset, so hiding and showing the same view again does not replay the spring; a new
    // toast springs because it is a new view.
    shown_ = true;
    appearing_->start();
}

void LearnedToastView::showProgress(double progress)
{
    effect_->setProgress(progress);
}

void LearnedToastView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    appear();
}

void LearnedToastView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit hoverChanged(true);
}

void LearnedToastView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Moving onto the Undo button is no leave for the view, as the button is its descendant, so
    // the toast does not start to time out under the pointer.
    emit hoverChanged(false);
}

} // namespace ravlo::shell
