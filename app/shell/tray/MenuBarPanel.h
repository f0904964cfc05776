#pragma once

#include "MenuBarWindow.h"

#include <QRect>

#include <optional>

namespace ravlo {
class Screens;
}

namespace ravlo::shell {

// The tray panel: a frameless popup window (a MenuBarWindow with Qt::Popup, so a click outside
// it or Escape closes it) holding a MenuBarView of the state, which MenuBarContent makes, keeps
// up to date and whose actions it carries out (the home window, HomeWindow, shows the same
// content in a titled window).
//
// showAt() builds the view afresh from the state (no row open), sizes the window to it and
// places it with PanelPlacement at the tray icon's geometry, or at the pointer when the tray
// gives none, inside that screen's available area; it follows the view's height while shown.
//
// While shown the panel counts as a history watcher, and each showing asks for the learned
// words once (MenuBarContent). Every action that opens a window, the setup or the desktop's
// settings, and quitting, first closes the panel, so that its pointer grab does not hold the
// window it opens.
//
// `state`, `words`, `clipboard` and `screens` must outlive the panel; `session` may be null and
// is held weakly. GUI thread only.
class MenuBarPanel : public MenuBarWindow {
    Q_OBJECT
public:
    MenuBarPanel(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
                 Windows::OpenScene fallback, SessionWatch *session = nullptr, QWidget *parent = nullptr);
    ~MenuBarPanel() override;

    // Shows a new view of the state at the icon's geometry (global, in Qt's coordinates); none,
    // or an empty one, places it at the pointer. Called while shown, it only places the panel
    // again.
    void showAt(const std::optional<QRect> &iconGeometry);

signals:
    // The fn card's "Keyboard settings" button. Nothing is connected to it: the Linux desktops
    // have no setting for what the fn key does, so the card itself never shows here.
    void keyboardSettingsRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();

    Screens &screens_;
    std::optional<QRect> icon_;
};

} // namespace ravlo::shell
