#pragma once

#include <QObject>

#include <chrono>

namespace ravlo {

// A timer made by a Clock. It fires `timeout` on the thread of the clock's owner (the GUI
// thread in the application) once `interval` has passed on that clock, and again every
// interval unless it is single-shot. Starting an active timer restarts it from now.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(std::chrono::nanoseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }

signals:
    void timeout();

private:
    bool singleShot_ = false;
};

} // namespace ravlo
