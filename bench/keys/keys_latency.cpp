// How long a trigger press takes to become a dictation action: from an XTest press (or
// release) of right Ctrl, made on this program's own X connection, through the X server, the
// keys layer's watch thread and the hot-key manager, to its start (or stop) signal. The manager runs
// on a manual clock, moved by hand between press and release, so every hold is long enough to
// give stop; the latency is measured on the steady clock.
//
// Run it under an X display, never as a test:
//     xvfb-run -a -s "-screen 0 1280x800x24" build/bench/keys_latency
//     DISPLAY=:0 build/bench/keys_latency        (an existing desktop or Xvfb)
// It prints one line, for example
//     keys: XTest press to action median 0.31 ms, p99 0.90 ms (target median 2 ms: 0.16x)
// and exits with 1 when there is no display or an action does not come.

#include "core/keys/HotkeyManager.h"
#include "core/keys/Trigger.h"

#include "clock/fake/ManualClock.h"
#include "keys/linux/X11Keys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kPresses = 1000;
constexpr int kWarmUpPresses = 20;
constexpr double kTargetMedianMs = 2.0;
constexpr unsigned int kRightCtrl = 105; // X keycode (evdev 97 + 8)
constexpr auto kActionTimeout = 2s;

// The instants of the manager's actions, in order.
struct Actions {
    std::vector<Steady::time_point> at;
};

// Presses or releases right Ctrl and returns the time to the next action, none when it did
// not come in time.
std::optional<double> measure(Display *display, bool down, const Actions &actions)
{
    const std::size_t before = actions.at.size();
    const Steady::time_point sent = Steady::now();
    XTestFakeKeyEvent(display, kRightCtrl, down ? True : False, CurrentTime);
    XFlush(display);
    const QDeadlineTimer deadline(kActionTimeout);
    QTimer wake; // ends the wait at the deadline
    wake.start(deadline.remainingTime());
    while (actions.at.size() == before) {
        if (deadline.hasExpired())
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return std::chrono::duration<double, std::milli>(actions.at[before] - sent).count();
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "keys: no X display (DISPLAY is not set); run under xvfb-run or an X session\n");
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "keys: cannot open the X display \"%s\"\n", qgetenv("DISPLAY").constData());
        return 1;
    }

    ravlo::X11Keys keys;
    ravlo::ManualClock clock;
    ravlo::HotkeyManager manager(keys, clock);
    Actions actions;
    QObject::connect(&manager, &ravlo::HotkeyManager::dictationStart, [&] { actions.at.push_back(Steady::now()); });
    QObject::connect(&manager, &ravlo::HotkeyManager::dictationStop, [&] { actions.at.push_back(Steady::now()); });
    manager.setTrigger(ravlo::Trigger::fnHold);
    // The watch is started here first for its problem text; the manager then keeps it running.
    if (const ravlo::Outcome<> watching = keys.startWatching(); !watching) {
        std::fprintf(stderr, "keys: cannot watch the keyboard: %s\n", qPrintable(watching.error().text));
        XCloseDisplay(display);
        return 1;
    }
    manager.start();
    if (!manager.isArmed()) {
        std::fprintf(stderr, "keys: cannot watch the keyboard\n");
        XCloseDisplay(display);
        return 1;
    }

    std::vector<double> latencies;
    latencies.reserve(2 * kPresses);
    for (int press = 0; press < kWarmUpPresses + kPresses; ++press) {
        const auto started = measure(display, true, actions);
        clock.advance(1s); // a hold, not a tap
        const auto stopped = started ? measure(display, false, actions) : std::nullopt;
        if (!started || !stopped) {
            std::fprintf(stderr, "keys: no action within 2 s of press %d\n", press + 1);
            XTestFakeKeyEvent(display, kRightCtrl, False, CurrentTime);
            XCloseDisplay(display);
            return 1;
        }
        if (press >= kWarmUpPresses) {
            latencies.push_back(*started);
            latencies.push_back(*stopped);
        }
    }
    manager.stop();
    XCloseDisplay(display);

    const double median = percentile(latencies, 0.5);
    const double p99 = percentile(latencies, 0.99);
    std::printf("keys: XTest press to action median %.2f ms, p99 %.2f ms over %d presses and releases "
                "(target median %.0f ms: %.2fx)\n",
                median, p99, kPresses, kTargetMedianMs, median / kTargetMedianMs);
    return 0;
}
