/*
 * Stacks the sections by hand, in one pass that serves both measuring and placing. arrange() walks
 * down the column, adding up visible heights; heightForWidth() runs it without moving anything,
 * while resizes, new sections and layout requests run it with placing on. Sharing the pass keeps
 * the reported height equal to the space the sections really take.
 */
#include "HomeColumn.h"

#include <QEvent>

#include <algorithm>

namespace ravlo::shell {
namespace {

constexpr int kNaturalWidth = 736; // the main window less its sidebar

} // namespace

HomeColumn::HomeColumn(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A scroll area reads this flag from the policy of a widget that has no layout, so overriding
    // hasHeightForWidth() alone is not enough.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HomeColumn::setSections(Section greeting, Section today, Section learning, Section learned, Section recent)
{
    greeting_ = greeting;
    today_ = today;
    learning_ = learning;
    learned_ = learned;
    recent_ = recent;
    updateGeometry();
    arrange(width(), true);
}

int HomeColumn::visibleHeight(const Section &section, int width)
{
    QWidget *widget = section.widget;
    // The widget is asked at its full width, shadows included, and the shadows are then taken off.
    // With 20 of room on each side, a visible width of 316 asks for 356, and an answer of 240
    // means 200 visible.
    const int outer = width + section.room.left() + section.room.right();
    const int full = widget->hasHeightForWidth() ? widget->heightForWidth(outer) : widget->sizeHint().height();
    return std::max(0, full - section.room.top() - section.room.bottom());
}

void HomeColumn::put(const Section &section, int x, int y, int width, int height)
{
    const QMargins &room = section.room;
    section.widget->setGeometry(x - room.left(), y - room.top(), width + room.left() + room.right(),
                                height + room.top() + room.bottom());
}

int HomeColumn::arrange(int width, bool place) const
{
    if (!greeting_.widget)
        return 2 * kTopMargin;
    const int inner = std::max(0, width - 2 * kSideMargin);
    int y = kTopMargin;
    const auto stack = [&](const Section &section) {
        const int h = visibleHeight(section, inner);
        if (place)
            put(section, kSideMargin, y, inner, h);
        y += h + kSpacing;
    };
    stack(greeting_);
    stack(today_);

    // At width 737 the inner width is 649, so the first card gets 316 and the second 317: the odd
    // pixel goes to the second and the row still fills the width exactly.
    const int half = std::max(0, (inner - kRowSpacing) / 2);
    const int second = inner - half - kRowSpacing;
    const int left = visibleHeight(learning_, half);
    const int right = visibleHeight(learned_, second);
    if (place) {
        put(learning_, kSideMargin, y, half, left);
        put(learned_, kSideMargin + half + kRowSpacing, y, second, right);
    }
    // No gap is added after the row; the recent card brings its own, so hiding it leaves no empty
    // space at the bottom.
    y += std::max(left, right);

    // isHidden() is the card's own state. isVisible() would also be false while the pane is off
    // screen, and the height would come out too small.
    if (recent_.widget && !recent_.widget->isHidden()) {
        y += kSpacing;
        const int h = visibleHeight(recent_, inner);
        if (place)
            put(recent_, kSideMargin, y, inner, h);
        y += h;
    }
    return y + kTopMargin;
}

int HomeColumn::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize HomeColumn::sizeHint() const
{
    return {kNaturalWidth, heightForWidth(kNaturalWidth)};
}

QSize HomeColumn::minimumSizeHint() const
{
    // Room for two cards of 200: 88 + 400 + 16 = 504.
    return {2 * kSideMargin + 2 * 200 + kRowSpacing, 0};
}

bool HomeColumn::event(QEvent *event)
{
    // A section asked for a new size (a card gained a chip, the recent card came or went).
    if (event->type() == QEvent::LayoutRequest) {
        // With no layout installed, nobody else handles a child's request: the parent is told that
        // the height may have changed, then the sections are placed again.
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

void HomeColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

} // namespace ravlo::shell
