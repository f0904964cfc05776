/*
 * Maps window names to panes and shows a window in two steps: the state's pane is chosen first,
 * then the window is opened by the installed opener or the fallback.
 */
#include "Windows.h"

#include "AppState.h"

namespace ravlo::Windows {

std::optional<Pane> pane(const QString &name)
{
    if (name == QLatin1String("home"))
        return Pane::home;
    if (name == QLatin1String("history"))
        return Pane::history;
    if (name == QLatin1String("learned"))
        return Pane::words;
    if (name == QLatin1String("commands"))
        return Pane::commands;
    return std::nullopt;
}

QString scene(const QString &name)
{
    return pane(name) ? QStringLiteral("settings") : name;
}

void showSettings(AppState &state)
{
    if (isContentPane(state.mainPane()))
        state.setMainPane(Pane::general);
}

void show(const QString &name, AppState &state, const OpenScene &fallback)
{
    if (const std::optional<Pane> named = pane(name))
        state.setMainPane(*named);
    if (name == QLatin1String("settings"))
        showSettings(state);
    // The opener gets the name itself, the fallback the scene: "history" reaches it as "settings".
    if (state.hasWindowOpener()) {
        state.openWindow(name);
        return;
    }
    if (fallback)
        fallback(scene(name));
}

} // namespace ravlo::Windows
