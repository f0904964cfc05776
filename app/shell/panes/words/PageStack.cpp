/*
 * Stacks sections vertically so that the visible edges of cards, not their shadows, keep the
 * margins and the spacing. arrange() does the arithmetic for both measuring and placing, which
 * keeps heightForWidth() and the real layout in agreement. Size hint changes, sections shown or
 * hidden and resizes all lead back to it.
 */
#include "PageStack.h"

#include <ui/widgets/cards/Card.h>

#include <QEvent>

#include <algorithm>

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
    // Without the filter the page would not learn that a section was shown or hidden, and its gap
    // would stay.
    section->installEventFilter(this);
    sections_.append({section, edges});
    relayout();
}

// For example, with a top margin of 46, spacing 26 and shadows of 10, seen starts at 20 and a
// first text section lands at 46. If it is 60 high, seen is 106, and a card after it goes to 106 +
// 26 - 10 = 122, so its visible edge is at 132, 26 below the text.
int PageStack::arrange(int width, bool place) const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int inner = std::max(0, width - margins_.left() - margins_.right());
    int seen = margins_.top() - spacing_; // the lowest edge seen so far, less the spacing
    int bottom = 0;                       // the lowest pixel drawn so far (a card's shadow included)
    for (const Section &section : sections_) {
        if (section.widget->isHidden())
            continue;
        const int left = margins_.left() + (section.edges.cardSides ? 0 : shadow.left());
        const int sectionWidth = section.edges.cardSides ? inner : std::max(0, inner - shadow.left() - shadow.right());
        const int height = heightOf(section.widget, sectionWidth);
        const int top = seen + spacing_ - (section.edges.cardTop ? shadow.top() : 0);
        if (place)
            section.widget->setGeometry(left, top, sectionWidth, height);
        seen = top + height - (section.edges.cardBottom ? shadow.bottom() : 0);
        bottom = std::max(bottom, top + height);
    }
    // The bottom margin counts from the last visible edge, but a shadow reaching beyond that
    // margin still gets its room.
    return std::max(bottom, seen + margins_.bottom());
}

int PageStack::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize PageStack::sizeHint() const
{
    constexpr int kWidth = 736;
    return {kWidth, heightForWidth(kWidth)};
}

QSize PageStack::minimumSizeHint() const
{
    return {0, 0};
}

// Places the sections even if the page keeps its size, then tells the parent that the wanted
// height may have changed.
void PageStack::relayout()
{
    arrange(width(), true);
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
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void PageStack::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

} // namespace ravlo::shell
