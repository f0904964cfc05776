#pragma once

class QScrollArea;
class QWidget;

namespace ravlo::shell {

// The scroll area a content pane fills itself with: no frame, no horizontal scrolling, the page
// it holds resized to its width, the window's canvas showing through, and a thin scroll bar
// without a track (a rounded handle of the third ink at half strength). The caller puts its page
// in it with setWidget().
QScrollArea *makePaneScroll(QWidget *pane);

} // namespace ravlo::shell
