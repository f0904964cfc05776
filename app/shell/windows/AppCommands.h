#pragma once

#include <QAction>
#include <QObject>

namespace ravlo {
class AppState;
}

namespace ravlo::shell {

class Scenes;

// The application's two commands, for the windows and the tray menu to carry:
//   "Settings…" (Ctrl+, in every window that `scenes` makes): the main window on the settings
//     (a content pane shown gives way to General, a settings pane stays), brought to the front;
//   "Open RAVLO": the state's showHome() (the main window on Home, or the setup while it is
//     unfinished); nothing while the application has not set it.
// `state` and `scenes` must outlive the commands. GUI thread only.
class AppCommands : public QObject {
    Q_OBJECT
public:
    AppCommands(AppState &state, Scenes &scenes, QObject *parent = nullptr);

    QAction &settings() { return settings_; }
    QAction &openHome() { return openHome_; }

private:
    void showSettings();

    AppState &state_;
    Scenes &scenes_;
    QAction settings_;
    QAction openHome_;
};

} // namespace ravlo::shell
