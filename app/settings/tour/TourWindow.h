#pragma once

#include <QSize>

class QWidget;

namespace ravlo {
class AppState;
class Screens;
class SessionWatch;
} // namespace ravlo

namespace ravlo::settings {

class TourView;

// The welcome tour's window, of which at most one exists: 560 × 420 with the window manager's
// title bar and close button (neither resizable nor minimisable), titled "Welcome to RAVLO",
// holding a TourView of the state's trigger that follows every change of the settings. Its aura
// runs only while the window can be seen (ui::LiveWhileVisible, with the session's screens and
// activity from `session` when given).
//
// present() opens it, centred on the screen under the pointer (shell::centreOnTheActiveScreen),
// or brings the open one forward. "Skip" and "Start dictating" write true under
// "ai.corvanel.tour.seen" in the state's preferences and close it. Any close, the window
// manager's close button included, forgets the window (window() is null again and the window is
// deleted), so the next present() makes a fresh one; only the two buttons write the preference.
//
// GUI thread only. `state` and `session` must outlive the window.
namespace TourWindow {

inline constexpr QSize kSize{560, 420};

// Opens the tour or brings the open one to the front, activated. Never fails.
void present(AppState &state, const Screens &screens, SessionWatch *session = nullptr);

// The open tour window and its content, or null.
QWidget *window();
TourView *view();

} // namespace TourWindow
} // namespace ravlo::settings
