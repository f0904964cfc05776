#pragma once

#include <QObject>

#include <memory>

namespace ravlo {

class Clock;

// Tells when the system runs short of memory, so that the application can give back the
// memory of the speech models it holds. Nothing is watched before start(); pressure() is
// emitted on the GUI thread for each episode of pressure the backend sees from start() until
// stop(). Which way the system is watched (or that it cannot be) is written to the log once
// per start(), so a missing watch is never silent. GUI thread only.
class MemoryPressure : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Begins watching; nothing when already watching.
    virtual void start() = 0;
    // Stops watching: no pressure() after it returns. Nothing when not watching.
    virtual void stop() = 0;
    // Between start() and stop(), unless the system offers nothing to watch.
    virtual bool isWatching() const = 0;

signals:
    // The system is short of memory now.
    void pressure();
};

// The memory-pressure watch of this process: the kernel's pressure stall information of
// /proc/pressure/memory on `clock`, or the scripted fake when RAVLO_PRESSURE_BACKEND=fake.
// `clock` must outlive the watch.
std::unique_ptr<MemoryPressure> createMemoryPressure(Clock &clock, QObject *parent = nullptr);

} // namespace ravlo
