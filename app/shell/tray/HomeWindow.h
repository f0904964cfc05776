#pragma once

#include "MenuBarWindow.h"

#include <QRect>

namespace ravlo {
class Screens;
}

namespace ravlo::shell {

// The home window: the tray panel's content (MenuBarContent: a MenuBarView of the state, its
// facts following the state and the learned words, the same actions, the history watch while
// shown) in an ordinary window (a MenuBarWindow) titled "RAVLO" that asks the window manager
// for a close button only: no minimise or maximise button or function (its Motif hints) and one
// size (its normal hints), so that it cannot be resized or maximised. Openbox keeps its own
// minimise action for every normal window whatever the window asks.
//
// The view (view()) is made with the window, never null, and the window's size is the view's,
// fixed, following the view's height; when the view grows while shown, the window moves up as
// far as it takes to keep its frame inside the available area of its screen (never above the
// area's top). The window does not place itself: its owner places it before showing it (e.g.
// centreOnTheActiveScreen()).
//
// Unlike the popup panel it holds no grab and stays shown when one of its actions opens another
// window, the setup or the desktop's settings; the power button hides it and quits the
// application. Closing it only hides it (it never ends the application); destroying it while
// shown gives its history watch back.
//
// `state`, `words`, `clipboard` and `screens` must outlive the window; `session` may be null
// and is held weakly. GUI thread only.
class HomeWindow : public MenuBarWindow {
    Q_OBJECT
public:
    HomeWindow(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
               Windows::OpenScene fallback, SessionWatch *session = nullptr, QWidget *parent = nullptr);
    ~HomeWindow() override;

private:
    void fit();
    void keepOnScreen(const QRect &frame);

    Screens &screens_;
};

} // namespace ravlo::shell
