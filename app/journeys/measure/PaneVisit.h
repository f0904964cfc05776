#pragma once

#include "journeys/Task.h"

#include <QStringList>

class QObject;
class QWidget;

namespace ravlo {
class AppState;
class Clock;
} // namespace ravlo

namespace ravlo::journeys {

class JourneyLog;

// The "panes" step of a journey: opens the main window, measures how long it takes to show and
// how its frames run, then shows each named pane (journeyPaneNamed) and measures the frames
// after each switch.
//
// 1. Opens the window "settings" through the state's window opener (which also brings the
//    application to the front) and looks for the main window: the first visible top-level
//    widget at least 978 by 400 pixels.
// 2. Polls at once and then every 10 ms, 300 times at most (about 3 s), for that window to be
//    exposed; "opened_ms" is the time from the start until it was, -1 when it never was.
// 3. Without a main window, notes "failed" with "error" "the RAVLO window did not open" and
//    "step", and ends (normally).
// 4. Watches the window's frames (FrameClock), pauses 800 ms and notes "window" with "step",
//    "frame_ms" (the frame interval), "opened_ms" and "on_screen" (exposed now).
// 5. For each name: an unknown one notes "failed" with "error" "no pane called <name>" and
//    "step"; a known one forgets the frames so far, sets the state's main pane, pauses 700 ms
//    and notes "pane" with "name", "step", "frames", "first_frame_ms", "worst_frame_ms",
//    "late_frames" (FrameFigures) and "frame_ms".
// The window stays open on the last pane shown; the frames are watched for this visit only.
// Every pause is a timer of `clock`. GUI thread only; the arguments must outlive the task.
Task<> visit(AppState &state, JourneyLog &log, Clock &clock, QObject *context, QStringList panes, int step);

// The main window as the visit finds it (step 1), or null.
QWidget *journeyMainWindow();

} // namespace ravlo::journeys
