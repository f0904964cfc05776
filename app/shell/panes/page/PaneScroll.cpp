/*
 * Builds the vertically scrolling container for a pane's page and styles its bar with a sheet
 * whose handle colour is worked out from the pane at the moment of the call.
 */
#include "PaneScroll.h"

#include <ui/tokens/Palette.h>

#include <QColor>
#include <QScrollArea>
#include <QScrollBar>

namespace ravlo::shell {

QScrollArea *makePaneScroll(QWidget *pane)
{
    auto *scroll = new QScrollArea(pane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    QColor handle = ui::Palette::ink3.on(pane);
    handle.setAlphaF(0.5f);
    // HexArgb puts the alpha first, so half strength becomes #80rrggbb; the default name() drops
    // the alpha and the handle would be opaque.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px 4px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle.name(QColor::HexArgb)));
    return scroll;
}

} // namespace ravlo::shell
