/*
 * Runs the callback on its own thread between timed waits, until the destructor sets a flag and
 * wakes it.
 */
#include "PeriodicWork.h"

#include <chrono>

namespace ravlo::helper {

PeriodicWork::PeriodicWork(std::function<void()> work, double period)
    : work_(std::move(work)), period_(period), thread_([this] { run(); })
{}

PeriodicWork::~PeriodicWork()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PeriodicWork::run()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::duration<double>(period_), [&] { return stopping_; })) {
        // Unlocked during the run, so the destructor can set the flag meanwhile.
        lock.unlock();
        work_();
        lock.lock();
    }
}

} // namespace ravlo::helper
