/*
 * Runs the pane visit as one coroutine that gives the GUI thread back at each pause, so the window
 * can paint while the visit waits. It first polls for an exposed main window, then keeps one
 * FrameClock on it for the rest of the visit. Around each switch it clears the arrivals, stamps
 * the time, sets the pane, waits, and turns what arrived into FrameFigures for the log.
 */
#include "PaneVisit.h"

#include "FrameClock.h"
#include "FrameFigures.h"
#include "JourneyPanes.h"

#include "core/state/AppState.h"
#include "journeys/JourneyLog.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <memory>

namespace ravlo::journeys {

namespace {

using namespace std::chrono_literals;

constexpr int kMainWindowWidth = 978;
constexpr int kMainWindowHeight = 400;
constexpr auto kOpenPoll = 10ms;
constexpr int kOpenPolls = 300;
constexpr auto kSettleAfterOpening = 800ms;
constexpr auto kSettleAfterSwitch = 700ms;

bool isExposed(const QWidget *window)
{
    // A widget has no window handle until its native window is created.
    return window && window->windowHandle() && window->windowHandle()->isExposed();
}

double millisecondsSince(const Clock &clock, Clock::Instant start)
{
    return Clock::seconds(clock.now() - start) * 1000;
}

// Step 2: the time until the main window was exposed, in milliseconds; -1 when it never was.
Task<double> openedMilliseconds(Clock &clock, QObject *context, Clock::Instant start)
{
    // The look comes before the limit check, so 300 pauses allow 301 looks, the last one at 3,000
    // ms. The window is searched for anew each time, because it may not exist at the first look.
    for (int polls = 0;; ++polls) {
        if (isExposed(journeyMainWindow()))
            co_return millisecondsSince(clock, start);
        if (polls == kOpenPolls)
            co_return -1.0;
        co_await pause(clock, context, kOpenPoll);
    }
}

} // namespace

QWidget *journeyMainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->width() >= kMainWindowWidth && window->height() >= kMainWindowHeight)
            return window;
    }
    return nullptr;
}

// The pane names are taken by value: the coroutine keeps its own list across the pauses, after the
// caller's has gone.
Task<> visit(AppState &state, JourneyLog &log, Clock &clock, QObject *context, QStringList panes, int step)
{
    // Taken before the opener runs, so the opener's own work counts in "opened_ms".
    const Clock::Instant start = clock.now();
    state.openWindow(QStringLiteral("settings"));
    const double openedMs = co_await openedMilliseconds(clock, context, start);

    // The window can be destroyed during a later pause. The guarded pointer then turns null, which
    // isExposed() reports as not on screen.
    const QPointer<QWidget> window = journeyMainWindow();
    if (!window) {
        log.note(QStringLiteral("failed"), {{QStringLiteral("error"), QStringLiteral("the RAVLO window did not open")},
                                            {QStringLiteral("step"), step}});
        co_return;
    }
    const auto frames = std::make_unique<FrameClock>(*window, clock);
    co_await pause(clock, context, kSettleAfterOpening);
    log.note(QStringLiteral("window"), {{QStringLiteral("step"), step},
                                        {QStringLiteral("frame_ms"), frames->interval() * 1000},
                                        {QStringLiteral("opened_ms"), openedMs},
                                        {QStringLiteral("on_screen"), isExposed(window)}});

    for (const QString &name : panes) {
        const std::optional<Pane> pane = journeyPaneNamed(name);
        if (!pane) {
            log.note(QStringLiteral("failed"), {{QStringLiteral("error"), QStringLiteral("no pane called ") + name},
                                                {QStringLiteral("step"), step}});
            // An unknown name costs no pause and does not end the visit.
            continue;
        }
        // The order matters: old frames go first, then the time is stamped, and only then does the
        // pane change. A stamp taken after the change would leave its work out of
        // "first_frame_ms".
        frames->clearArrivals();
        const double switchedAt = Clock::seconds(clock.now().time_since_epoch());
        state.setMainPane(*pane);
        // Outlasts the 0.5 s in which a gap may start, so a gap begun at 490 ms can still be
        // closed by a frame at 650 ms.
        co_await pause(clock, context, kSettleAfterSwitch);
        const FrameFigures figures = FrameFigures::of(frames->arrivals(), switchedAt, frames->interval());
        log.note(QStringLiteral("pane"), {{QStringLiteral("name"), name},
                                          {QStringLiteral("step"), step},
                                          {QStringLiteral("frames"), figures.frames},
                                          {QStringLiteral("first_frame_ms"), figures.firstFrameMs},
                                          {QStringLiteral("worst_frame_ms"), figures.worstFrameMs},
                                          {QStringLiteral("late_frames"), figures.lateFrames},
                                          {QStringLiteral("frame_ms"), frames->interval() * 1000}});
    }
}

} // namespace ravlo::journeys
