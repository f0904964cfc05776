/*
 * Stacks a header and a page by hand, without a QLayout. arrange() works out the vertical
 * positions for both uses: measuring alone for heightForWidth() and sizeHint(), or setting the
 * geometry too after a new page, a resize or a layout request. Sharing it keeps the reported
 * height in step with what is placed.
 */
#include "PageColumn.h"

#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/PaneHeader.h>

#include <QEvent>

#include <algorithm>

namespace ravlo::settings {
namespace {

int heightOf(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

PageColumn::PageColumn(Pane pane, QWidget *parent) : QWidget(parent), pane_(pane)
{
    if (!paneSubtitle(pane).isEmpty())
        header_ = new ui::PaneHeader(paneTitle(pane), paneSubtitle(pane), nullptr, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

PageColumn::~PageColumn() = default;

void PageColumn::setPage(std::unique_ptr<QWidget> page)
{
    // Deleted at once, so setPage() must not be called from one of the old page's own handlers.
    delete page_;
    page_ = page.release();
    if (page_) {
        page_->setParent(this);
        // setParent() leaves the page hidden, and arrange() skips a hidden page.
        page_->show();
    }
    updateGeometry();
    arrange(width(), true);
}

QRect PageColumn::columnAt(int width) const
{
    // At 600 the column is 600 - 88 = 512 wide; from 828 on it stays at 740, and below 88 it is 0,
    // not negative. The rectangle's height is left at 0.
    return {kSide, kTop, std::clamp(width - 2 * kSide, 0, kMaxWidth), 0};
}

int PageColumn::arrange(int width, bool place) const
{
    const QRect column = columnAt(width);
    int y = column.top();
    if (header_) {
        const int height = header_->sizeHint().height();
        if (place)
            header_->setGeometry(column.left(), y, column.width(), height);
        y += height;
    }
    // isHidden() and not !isVisible(): the latter also holds while the parent is not shown yet,
    // and the page would then be missing from the measured height.
    if (page_ && !page_->isHidden()) {
        if (header_)
            y += kSpacing;
        const QMargins shadow = ui::Card::shadowMargins();
        const int pageWidth = column.width() + shadow.left() + shadow.right();
        const int height = heightOf(page_, pageWidth);
        if (place)
            page_->setGeometry(column.left() - shadow.left(), y, pageWidth, height);
        y += height;
    }
    return y + kBottom;
}

int PageColumn::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize PageColumn::sizeHint() const
{
    const int width = kMaxWidth + 2 * kSide;
    return {width, heightForWidth(width)};
}

void PageColumn::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

bool PageColumn::event(QEvent *event)
{
    // A page whose size hint changes (a section came or went) asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // The column may keep its size, and then no resize event would come to place the page.
        arrange(width(), true);
    }
    return QWidget::event(event);
}

} // namespace ravlo::settings
