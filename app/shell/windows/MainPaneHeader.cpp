/*
 * Paints the canvas and keeps a child heading placed by hand on it, without a layout. Each change
 * of pane or size ends in place(), which sets the child's geometry from the current width.
 */
#include "MainPaneHeader.h"

#include <core/state/AppState.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/PaneHeader.h>

#include <QPainter>

#include <algorithm>

namespace ravlo::shell {
namespace {

constexpr int kSide = 44;
constexpr int kTop = 46;
constexpr int kBottom = 44;

} // namespace

MainPaneHeader::MainPaneHeader(Pane pane, QWidget *parent)
    : QWidget(parent), pane_(pane), header_(new ui::PaneHeader(paneTitle(pane), paneSubtitle(pane), nullptr, this))
{
    place();
}

std::unique_ptr<MainPaneHeader> MainPaneHeader::following(const AppState &state)
{
    auto header = std::make_unique<MainPaneHeader>(state.mainPane());
    // The header as context object ends the connection with it, so the raw pointer captured here
    // never dangles.
    connect(&state, &AppState::mainPaneChanged, header.get(),
            [header = header.get(), &state] { header->setPane(state.mainPane()); });
    return header;
}

void MainPaneHeader::setPane(Pane pane)
{
    pane_ = pane;
    header_->setTitle(paneTitle(pane));
    header_->setSubtitle(paneSubtitle(pane));
    // A new subtitle can change the height hint, so the geometry is set again.
    place();
}

QSize MainPaneHeader::sizeHint() const
{
    return {kMaxWidth + 2 * kSide, kTop + header_->sizeHint().height() + kBottom};
}

void MainPaneHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::canvas.on(this));
}

void MainPaneHeader::resizeEvent(QResizeEvent *)
{
    place();
}

void MainPaneHeader::place()
{
    // A width of 1000 leaves 912, capped at 740; 500 gives 412; below 88 gives 0.
    const int width = std::clamp(this->width() - 2 * kSide, 0, kMaxWidth);
    header_->setGeometry(kSide, kTop, width, header_->sizeHint().height());
}

} // namespace ravlo::shell
