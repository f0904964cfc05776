#pragma once

#include "MenuBarContent.h"

#include <QString>
#include <QWidget>

namespace ravlo {
class AppState;
class Clipboard;
class SessionWatch;
} // namespace ravlo

namespace ravlo::shell {

class LearnedWords;

// The window frame that the tray panel (MenuBarPanel) and the home window (HomeWindow) share:
// a top-level window titled "RAVLO", with the window flags and object name the kind of window
// gives, that holds the MenuBarContent of the state and tells it when it is shown and hidden.
// How the window is sized, placed and closed is the kind's own.
//
// `state`, `words` and `clipboard` must outlive the window; `session` may be null
// and is held weakly. GUI thread only.
class MenuBarWindow : public QWidget {
    Q_OBJECT
public:
    ~MenuBarWindow() override;

    // The view of the last MenuBarContent::makeView(); null before the first.
    MenuBarView *view() const { return content_.view(); }
    // Whether the window counts itself among the state's history watchers.
    bool isWatchingHistory() const { return content_.isWatchingHistory(); }

protected:
    MenuBarWindow(Qt::WindowFlags flags, const QString &objectName, AppState &state, LearnedWords &words,
                  Clipboard &clipboard, Windows::OpenScene fallback, SessionWatch *session, QWidget *parent);

    MenuBarContent &content() { return content_; }

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    MenuBarContent content_;
};

} // namespace ravlo::shell
