#pragma once

namespace ravlo {
class Clock;
}

namespace ravlo::ui {

// The clock of the interface. Every Qt animation of the GUI thread is driven from it (an
// animation driver whose frames are timers of this clock and whose time is this clock's time),
// and views make their own frame timers with it. The application installs the system clock at
// start; a test installs a ManualClock and moves it, so that any animation can be taken to any
// time without waiting.
//
// GUI thread only. installUiClock() replaces the clock installed before; the clock must outlive
// every animation and timer made while it is installed.
void installUiClock(Clock &clock);
Clock &uiClock();

} // namespace ravlo::ui
