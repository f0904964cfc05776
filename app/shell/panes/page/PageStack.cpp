/*
 * Works out where each section belongs at a given width and moves the widgets there.
 * heightForWidth() and place() read the same answer from layout(), so the height claimed fits the
 * places used. A layout request, or a section shown or hidden, leads to relayout(), which forgets
 * the kept answers before it places anything. A slide runs through the section's MotionValue,
 * whose changes reach follow(), and that moves only the top.
 */
#include "PageStack.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/widgets/cards/Card.h>

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {
namespace {

int heightOf(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

PageStack::PageStack(QMargins margins, int spacing, QWidget *parent)
    : QWidget(parent), margins_(margins), spacing_(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PageStack::addSection(QWidget *section, Edges edges)
{
    section->setParent(this);
    section->installEventFilter(this);
    auto *top = new ui::MotionValue(0, ui::Motion::snappy, this);
    sections_.append({section, edges, top});
    // Finds the section by its widget at each change, because a reference into `sections_` would
    // dangle once the list grows.
    connect(top, &ui::MotionValue::valueChanged, this, [this, section] {
        for (const Section &placed : std::as_const(sections_))
            if (placed.widget == section)
                follow(placed);
    });
    // The places follow once the sections being added are all there, not at each of them.
    forget();
    updateGeometry();
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// The reference lasts only until the next call or forget(): a fourth width pushes out the entry
// made first.
const PageStack::Layout &PageStack::layout(int width) const
{
    constexpr std::size_t kWidthsKept = 3;
    for (const auto &[at, made] : known_)
        if (at == width)
            return made;
    if (known_.size() == kWidthsKept)
        known_.erase(known_.begin());
    known_.emplace_back(width, placesAt(width));
    return known_.back().second;
}

void PageStack::forget()
{
    known_.clear();
}

PageStack::Layout PageStack::placesAt(int width) const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int inner = std::max(0, width - margins_.left() - margins_.right());
    Layout made;
    made.places.resize(sections_.size());
    // With a top margin of 20 and a spacing of 16 this starts at 4, so the first section is seen
    // at 20 with no special case. A card with 12 of shadow gets its widget at 8.
    int seen = margins_.top() - spacing_; // the lowest edge seen so far, less the spacing
    int bottom = 0;                       // the lowest pixel drawn so far (a card's shadow included)
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        const Section &section = sections_[i];
        // isHidden() rather than !isVisible(): sections still count while the stack itself is not
        // on screen.
        if (section.widget->isHidden())
            continue;
        const int left = margins_.left() + (section.edges.cardSides ? 0 : shadow.left());
        const int sectionWidth = section.edges.cardSides ? inner : std::max(0, inner - shadow.left() - shadow.right());
        const int height = heightOf(section.widget, sectionWidth);
        const int top = seen + spacing_ - (section.edges.cardTop ? shadow.top() : 0);
        made.places[i] = QRect(left, top, sectionWidth, height);
        seen = top + height - (section.edges.cardBottom ? shadow.bottom() : 0);
        bottom = std::max(bottom, top + height);
    }
    // With 24 of shadow under the last card and a bottom margin of 20, the margin ends 4 short of
    // the shadow; the larger value keeps the shadow from being cut.
    made.height = std::max(bottom, seen + margins_.bottom());
    return made;
}

void PageStack::place(bool slide)
{
    const Layout target = layout(width()); // a copy: placing the sections may change them
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        Section &section = sections_[i];
        const std::optional<QRect> &at = target.places[i];
        if (!at) {
            section.placed = false; // it comes back where it belongs, at once
            continue;
        }
        if (slide && section.placed) {
            // Side, width and height change at once, and the present top is kept for the slide to
            // start from.
            section.widget->setGeometry(at->left(), section.widget->y(), at->width(), at->height());
            section.top->animateTo(at->top());
        } else {
            section.top->setNow(at->top());
            section.widget->setGeometry(*at);
        }
        section.placed = true;
    }
}

int PageStack::heightForWidth(int width) const
{
    return layout(width).height;
}

void PageStack::follow(const Section &section)
{
    QRect at = section.widget->geometry();
    at.moveTop(int(std::lround(section.top->value())));
    section.widget->setGeometry(at);
}

QSize PageStack::sizeHint() const
{
    constexpr int kWidth = 736;
    return {kWidth, heightForWidth(width() > 0 ? width() : kWidth)};
}

QSize PageStack::minimumSizeHint() const
{
    return {0, 0};
}

void PageStack::relayout()
{
    forget();
    // Off screen nothing slides; the sections go straight to their places.
    place(isVisible());
    updateGeometry();
}

bool PageStack::event(QEvent *event)
{
    // A section's size hint changed.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

bool PageStack::eventFilter(QObject *watched, QEvent *event)
{
    // These two also arrive while the stack itself is off screen, in step with the isHidden() test
    // in placesAt().
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void PageStack::resizeEvent(QResizeEvent *event)
{
    // A new width moves everything at once; a new height alone (the page growing or shrinking
    // under its sections) changes no place.
    if (event->size().width() != event->oldSize().width())
        place(false);
}

} // namespace ravlo::shell
