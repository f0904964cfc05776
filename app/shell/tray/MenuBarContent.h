#pragma once

#include "MenuBarView.h"

#include <core/state/Windows.h>

#include <QObject>
#include <QPointer>

namespace ravlo {
class AppState;
class Clipboard;
class SessionWatch;
} // namespace ravlo

namespace ravlo::shell {

class LearnedWords;

// What the tray panel and the home window share: a MenuBarView of the state inside their
// window, the view following the state, the view's actions carried out, and the history watch
// while the window is shown. The window places and sizes itself (sizeChanged()) and decides
// what to do when an action takes the user elsewhere (leaving()).
//
// makeView() makes a new view of the state (no row open) as the window's child at its top-left
// corner, replacing the one before. The view follows every published change of the state and of
// the learned words, and its aura animates only while the window can be seen
// (ui::LiveWhileVisible with `session`).
//
// The window calls shown() from its showEvent() and hidden() from its hideEvent(): while shown
// it counts as a history watcher (AppState::watchHistory() at shown(), unwatchHistory() at
// hidden(), once each, so the count never drops below its value before), and each showing asks
// for the learned words once. Destroying the content gives a watch it holds back and deletes
// its view.
//
// The view's actions: the gear, "History" and the learned-words row open their windows through
// Windows::show() with `fallback`; "Sign in" is the state's showSetup(), "Open RAVLO" its
// showHome(); "Open Accessibility settings" and "Allow accessibility access" are the state's
// own; "Allow microphone access" asks the microphone again through the state's permission gate
// (refreshPermissions(), which publishes the answer); "Keyboard settings" is
// keyboardSettingsRequested(); "Use right Alt" makes the right Alt key held the trigger;
// "Free …" releases the models; the power button hides the window and quits the application
// (QCoreApplication::quit(), after which main() shuts the state down). Every action that opens
// a window, the setup or the desktop's settings emits leaving() first.
//
// `window`, `state`, `words` and `clipboard` must outlive the content; `session` may be null
// and is held weakly. GUI thread only.
class MenuBarContent : public QObject {
    Q_OBJECT
public:
    MenuBarContent(QWidget &window, AppState &state, LearnedWords &words, Clipboard &clipboard,
                   Windows::OpenScene fallback, SessionWatch *session = nullptr);
    ~MenuBarContent() override;

    // Replaces the view with a new one of the state, shown at the window's top-left corner.
    void makeView();
    // The view of the last makeView(); null before the first.
    MenuBarView *view() const { return view_; }

    // The window was shown: watches the history (once) and asks for the learned words.
    void shown();
    // The window was hidden: gives the history watch back (once).
    void hidden();
    // Whether the content counts itself among the state's history watchers.
    bool isWatchingHistory() const { return watching_; }

signals:
    // The view's size changed (it follows its content's height).
    void sizeChanged();
    // An action is about to open a window, the setup or the desktop's settings.
    void leaving();
    // The fn card's "Keyboard settings" button (after leaving()).
    void keyboardSettingsRequested();

private:
    void follow();
    void refresh();
    void carryOut(MenuBarView::Action action);
    void openWindow(const QString &name);
    void unwatch();

    QWidget &window_;
    AppState &state_;
    LearnedWords &words_;
    Clipboard &clipboard_;
    Windows::OpenScene fallback_;
    QPointer<SessionWatch> session_;
    QPointer<MenuBarView> view_;
    bool watching_ = false;
};

} // namespace ravlo::shell
