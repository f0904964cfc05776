#pragma once

#include "MenuBarView.h"

#include <core/state/Windows.h>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace ravlo {
class AppState;
class Clipboard;
class Screens;
class SessionWatch;
} // namespace ravlo

namespace ravlo::shell {

class LearnedWords;

// The tray panel: a frameless popup window (Qt::Popup, so a click outside it or Escape closes
// it) holding a MenuBarView of the state.
//
// showAt() builds the view afresh from the state (no row open), sizes the window to it and
// places it with PanelPlacement at the tray icon's geometry, or at the pointer when the tray
// gives none, inside that screen's available area; it follows the view's height while shown.
// The view follows every published change of the state and of the learned words, and its aura
// animates only while the window can be seen (ui::LiveWhileVisible with `session`).
//
// While shown the panel counts as a history watcher (AppState::watchHistory() when it is shown,
// unwatchHistory() when it is hidden, once each, so the count never drops below its value
// before), and each showing asks for the learned words once.
//
// The view's actions: the gear, "History" and the learned-words row open their windows through
// Windows::show() with `fallback`; "Sign in" is the state's showSetup(), "Open RAVLO" its
// showHome(); "Open Accessibility settings" and "Allow accessibility access" are the state's
// own; "Allow microphone access" asks the microphone again through the state's permission gate
// (refreshPermissions(), which publishes the answer); "Use right Alt" makes the right Alt key
// held the trigger; "Free …" releases the models; the power button quits the application
// (QCoreApplication::quit(), after which main() shuts the state down). Every action that opens
// a window, the setup or the desktop's settings, and quitting, first closes the panel, so that
// its pointer grab does not hold the window it opens.
//
// `state`, `words`, `clipboard` and `screens` must outlive the panel; `session` may be null and
// is held weakly. GUI thread only.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    MenuBarPanel(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
                 Windows::OpenScene fallback, SessionWatch *session = nullptr, QWidget *parent = nullptr);
    ~MenuBarPanel() override;

    // Shows a new view of the state at the icon's geometry (global, in Qt's coordinates); none,
    // or an empty one, places it at the pointer. Called while shown, it only places the panel
    // again.
    void showAt(const std::optional<QRect> &iconGeometry);

    // The view of the last showing; null before the first.
    MenuBarView *view() const { return view_; }
    // Whether the panel counts itself among the state's history watchers.
    bool isWatchingHistory() const { return watching_; }

signals:
    // The fn card's "Keyboard settings" button. Nothing is connected to it: the Linux desktops
    // have no setting for what the fn key does, so the card itself never shows here.
    void keyboardSettingsRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void makeView();
    void follow();
    void refresh();
    void place();
    void carryOut(MenuBarView::Action action);
    void openWindow(const QString &name);
    void watch();
    void unwatch();

    AppState &state_;
    LearnedWords &words_;
    Clipboard &clipboard_;
    Screens &screens_;
    Windows::OpenScene fallback_;
    QPointer<SessionWatch> session_;
    QPointer<MenuBarView> view_;
    std::optional<QRect> icon_;
    bool watching_ = false;
};

} // namespace ravlo::shell
