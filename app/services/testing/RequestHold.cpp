#include "RequestHold.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ravlo::testing {

namespace {

// Long enough for any request on a machine that is busy with other work.
constexpr std::chrono::seconds kHoldArrivalBound{60};

} // namespace

struct RequestHold::Private {
    std::mutex mutex;
    std::condition_variable changed; // tells of an arrival, a release and the end
    bool armed = false;
    bool holding = false; // a request is held now
    bool released = false;
    bool stopping = false;
};

RequestHold::RequestHold() : d(std::make_unique<Private>())
{}

RequestHold::~RequestHold() = default;

void RequestHold::arm()
{
    const std::lock_guard lock(d->mutex);
    d->armed = !d->stopping;
}

void RequestHold::holdIfArmed()
{
    std::unique_lock lock(d->mutex);
    if (!d->armed)
        return;
    d->armed = false;
    d->holding = true;
    d->released = false;
    d->changed.notify_all();
    d->changed.wait(lock, [this] { return d->released || d->stopping; });
    d->holding = false;
}

bool RequestHold::waitUntilHeld()
{
    const auto deadline = std::chrono::steady_clock::now() + kHoldArrivalBound;
    std::unique_lock lock(d->mutex);
    while (!d->holding) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        d->changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return d->holding; });
        if (!d->holding && QCoreApplication::instance()) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            lock.lock();
        }
    }
    return true;
}

void RequestHold::release()
{
    {
        const std::lock_guard lock(d->mutex);
        d->armed = false;
        d->released = true;
    }
    d->changed.notify_all();
}

void RequestHold::stop()
{
    {
        const std::lock_guard lock(d->mutex);
        d->armed = false;
        d->stopping = true;
    }
    d->changed.notify_all();
}

} // namespace ravlo::testing
