#include "PageFrame.h"

#include "PageColumn.h"

#include <shell/panes/page/PaneScroll.h>

#include <QScrollArea>
#include <QVBoxLayout>

namespace ravlo::settings {

PageFrame::PageFrame(Pane pane, std::unique_ptr<QWidget> page, QWidget *parent)
    : QWidget(parent), scroll_(shell::makePaneScroll(this)), column_(new PageColumn(pane))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    column_->setPage(std::move(page));
    scroll_->setWidget(column_);
    column_->setAutoFillBackground(false); // setWidget() turns it on: the page shows the window's canvas
}

} // namespace ravlo::settings
