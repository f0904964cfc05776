/*
 * Shows one learned word with its switch and a forget button that fades in under the pointer. Two
 * motion values drive the look: enabled_ moves the dot's colour and the dimming of the word
 * together, and shown_ moves the button's opacity. Clicks change nothing in the row itself; they
 * are emitted as requests, and the row moves when setTerm() brings the changed term.
 */
#include "TermRow.h"

#include "Substitution.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/ColorMix.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/IconButton.h>
#include <ui/widgets/controls/CalmSwitch.h>
#include <ui/widgets/text/TextBlock.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ravlo::shell {
namespace {

// The dot of a learned word: a filled circle, hairline when off and gold when on, in between
// while the row moves from one to the other.
class TermDot : public QWidget {
public:
    // Keeps a reference to the row's motion value and reads it when painting. It does not listen
    // for changes, so the row has to call update() when the value moves.
    TermDot(const ui::MotionValue &amount, QWidget *parent) : QWidget(parent), amount_(amount)
    {
        setFixedSize(int(TermRow::kDotSize), int(TermRow::kDotSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QColor color() const
    {
        return ui::mixColors(ui::Palette::hairline.on(this), ui::Palette::gold.on(this), amount_.value());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color());
        painter.drawEllipse(QRectF(0, 0, TermRow::kDotSize, TermRow::kDotSize));
    }

private:
    const ui::MotionValue &amount_;
};

} // namespace

// enabled_ starts at the term's state and shown_ at 0, so a new row appears settled, with no
// motion and no forget button.
TermRow::TermRow(const DictionaryTerm &term, QWidget *parent)
    : QWidget(parent), term_(term), shown_(new ui::MotionValue(0.0, ui::Motion::snappy, this)),
      enabled_(new ui::MotionValue(term.enabled ? 1.0 : 0.0, ui::Motion::snappy, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    row->setSpacing(kSpacing);

    dot_ = new TermDot(*enabled_, this);
    row->addWidget(dot_, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTextSpacing);
    substitution_ = new Substitution(term_.heard, term_.meant, this);
    description_ = new ui::TextBlock(term_.description(), ui::Typo::caption, ui::Palette::ink3, 1, this);
    description_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(substitution_);
    column->addWidget(description_);
    row->addLayout(column, 1);
    // The flexible space: at least 12, between the row's own spacing on both sides.
    row->addSpacerItem(new QSpacerItem(kMinimumGap + kSpacing, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    forget_ = new ui::IconButton(QStringLiteral("xmark"), QStringLiteral("Forget this word"), ui::Palette::ink3,
                                 kForgetSize, this);
    forgetFade_ = new QGraphicsOpacityEffect(forget_);
    forget_->setGraphicsEffect(forgetFade_);                 // owned by the button from here
    forget_->setAttribute(Qt::WA_TransparentForMouseEvents); // until the pointer comes
    row->addWidget(forget_, 0, Qt::AlignVCenter);
    switch_ = new ui::CalmSwitch(this);
    row->addWidget(switch_, 0, Qt::AlignVCenter);

    connect(shown_, &ui::MotionValue::valueChanged, this, &TermRow::followForget);
    // One value serves both, so they cannot drift apart: at 0.25 the dot is a quarter of the way
    // to gold and the word is dimmed by 0.75.
    connect(enabled_, &ui::MotionValue::valueChanged, this, [this] {
        dot_->update();
        substitution_->setDimAmount(1.0 - enabled_->value());
    });
    // The term is read at the moment of the click, so after setTerm() the request names the
    // current word.
    connect(forget_, &QAbstractButton::clicked, this, [this] { emit forgetRequested(term_.heard); });
    connect(switch_, &ui::Switch::toggleRequested, this,
            [this](bool wanted) { emit useRequested(term_.heard, wanted); });
    // Both are called once by hand to bring the widgets to the starting values, because the
    // connections above react to later changes only.
    followForget();
    showTerm(false);
}

// An equal term returns early, so a refresh that changed nothing here does not touch the widgets
// or a motion under way.
void TermRow::setTerm(const DictionaryTerm &term)
{
    if (term == term_)
        return;
    term_ = term;
    showTerm(true);
}

void TermRow::showTerm(bool animated)
{
    substitution_->setWords(term_.heard, term_.meant);
    description_->setText(term_.description());
    forget_->setAccessibleName(QStringLiteral("Forget ") + term_.meant);
    switch_->setAccessibleName(QStringLiteral("Use ") + term_.meant);
    switch_->setOn(term_.enabled, animated);
    if (animated) {
        enabled_->animateTo(term_.enabled ? 1.0 : 0.0);
    } else {
        enabled_->setNow(term_.enabled ? 1.0 : 0.0);
        // Set directly rather than left to valueChanged: during construction enabled_ already
        // holds this value, so there may be no change to signal.
        substitution_->setDimAmount(term_.enabled ? 0.0 : 1.0);
    }
}

double TermRow::forgetOpacity() const
{
    return shown_->value();
}

QColor TermRow::dotColor() const
{
    // The cast holds because the constructor makes dot_ a TermDot and the colour is mixed there.
    return static_cast<const TermDot *>(dot_)->color();
}

// The opacity is clamped in case the motion runs past its ends. At 0 the button is invisible but
// still laid out, so the texts don't shift when it comes.
void TermRow::followForget()
{
    const double opacity = std::clamp(shown_->value(), 0.0, 1.0);
    forgetFade_->setOpacity(opacity);
    // Fully there, the button draws without the effect.
    forgetFade_->setEnabled(opacity < 1.0);
}

// Takes effect on the button's clicks at once, ahead of the fade: when the pointer leaves, the
// button stops taking them while it is still partly visible.
void TermRow::setHovering(bool hovering)
{
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    // Clicks reach the button only while it is being shown.
    forget_->setAttribute(Qt::WA_TransparentForMouseEvents, !hovering_);
    shown_->animateTo(hovering_ ? 1.0 : 0.0);
}

// Moving on to the button or the switch is still inside the row and sends it no leave event, so
// the hover holds while the pointer reaches for them.
void TermRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void TermRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

// A row hidden under the pointer ends its hover here instead of relying on a leave event;
// otherwise it could come back with the forget button still showing.
void TermRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setHovering(false);
}

} // namespace ravlo::shell
