/*
 * Chooses the widget class for a pane and tells which of these pages bring their own scrolling.
 * The two functions list panes separately, so a new content pane has to be considered in both.
 */
#include "ContentPages.h"

#include <shell/panes/commands/CommandsView.h>
#include <shell/panes/history/HistoryView.h>
#include <shell/panes/home/HomePane.h>
#include <shell/panes/words/LearnedWordsView.h>

namespace ravlo::settings {

std::unique_ptr<QWidget> makeContentPage(Pane pane, const PageSources &sources, std::function<void(Pane)> go)
{
    switch (pane) {
    case Pane::home:
        return std::make_unique<shell::HomePane>(sources.state, sources.vocabulary, std::move(go), sources.clock);
    case Pane::history:
        return std::make_unique<shell::HistoryView>(sources.state, sources.historyActions, sources.clock,
                                                    sources.clipboard);
    case Pane::words:
        return std::make_unique<shell::LearnedWordsView>(sources.state, sources.vocabulary);
    case Pane::commands:
        return std::make_unique<shell::CommandsView>();
    // Listed by name instead of under a default, so that a compiler warning about unhandled
    // enumerators can point here when a Pane is added.
    case Pane::general:
    case Pane::dictation:
    case Pane::model:
    case Pane::privacy:
    case Pane::account:
        break;
    }
    return nullptr;
}

bool pageScrollsItself(Pane pane)
{
    // Commands is built above too, yet answers false, like the settings panes.
    return pane == Pane::home || pane == Pane::history || pane == Pane::words;
}

} // namespace ravlo::settings
