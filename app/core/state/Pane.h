#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace ravlo {

// The pages of the main window, in sidebar order: four content pages (Home, History, Your
// words, Commands), then five settings pages under the heading "Settings". AppState::mainPane
// holds the shown one. The title is both the sidebar label and the page title, and a pane's
// identity: paneNamed() finds a pane by it.
enum class Pane { home, history, words, commands, general, dictation, model, privacy, account };

// Every pane in sidebar order.
inline constexpr std::array<Pane, 9> kAllPanes{Pane::home,     Pane::history, Pane::words,
                                               Pane::commands, Pane::general, Pane::dictation,
                                               Pane::model,    Pane::privacy, Pane::account};

// "Home", "History", "Your words", "Commands", "General", "Dictation", "Model", "Privacy",
// "Account".
QString paneTitle(Pane pane);
// The line under a settings page's title; empty for the content pages.
QString paneSubtitle(Pane pane);
// The symbol name of the pane's sidebar row (see ui/tokens/Symbols.h).
QString paneSymbol(Pane pane);
// Home, History, Your words and Commands: the first sidebar group.
bool isContentPane(Pane pane);
// The pane whose title is `title`, exactly; none for any other text.
std::optional<Pane> paneNamed(const QString &title);

} // namespace ravlo

Q_DECLARE_METATYPE(ravlo::Pane)
