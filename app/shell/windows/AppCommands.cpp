/*
 * Holds the two actions and links them to their effects: the settings action changes the state and
 * then opens a window, while the home action only calls the state.
 */
#include "AppCommands.h"

#include "Scenes.h"

#include <core/state/AppState.h>
#include <core/state/Windows.h>

namespace ravlo::shell {

AppCommands::AppCommands(AppState &state, Scenes &scenes, QObject *parent)
    : QObject(parent), state_(state), scenes_(scenes), settings_(QStringLiteral("Settings\u2026")),
      openHome_(QStringLiteral("Open RAVLO"))
{
    settings_.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // This context limits the shortcut to windows that carry the action, hence the
    // addWindowAction() call below.
    settings_.setShortcutContext(Qt::WindowShortcut);
    connect(&settings_, &QAction::triggered, this, &AppCommands::showSettings);
    connect(&openHome_, &QAction::triggered, this, [this] { state_.showHome(); });
    scenes_.addWindowAction(&settings_);
}

void AppCommands::showSettings()
{
    Windows::showSettings(state_);
    scenes_.open(Windows::scene(QStringLiteral("settings")));
}

} // namespace ravlo::shell
