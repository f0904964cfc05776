#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace ravlo {

// Runs the event loop until `done` holds, at most `timeout` of real time; false on time-out.
// For tests that wait for real processes, servers and windows; rules about time run on a
// ManualClock instead.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const QDeadlineTimer deadline(timeout);
    QTimer wake; // ends the last wait at the deadline
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Runs the event loop for `span` of real time: for what is on its way from another process
// when there is nothing to wait for.
inline void runEventsFor(std::chrono::milliseconds span)
{
    waitUntil([] { return false; }, span);
}

} // namespace ravlo
