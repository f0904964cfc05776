#pragma once

#include "PageSources.h"

#include <core/state/Pane.h>

#include <functional>
#include <memory>

class QWidget;

namespace ravlo::settings {

// The pages of the four content panes, each built afresh with its starting values: Home
// (HomePane: no weeks, not grown, `go` for its links to History and Your words), History
// (HistoryView), Your words (LearnedWordsView) and Commands (CommandsView). Null for a settings
// pane.
std::unique_ptr<QWidget> makeContentPage(Pane pane, const PageSources &sources, std::function<void(Pane)> go);

// Whether the pane's page scrolls in its own area with its own margins (Home, History, Your
// words), so that the frame shows it as it is, filling the page area; the others are placed in
// the frame's column (PageColumn) under its scroll.
bool pageScrollsItself(Pane pane);

} // namespace ravlo::settings
