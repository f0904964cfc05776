/*
 * Runs a background thread that asks the host, once per period, to release a model idle for too
 * long, until the destructor stops it.
 */
#include "RestWatch.h"

#include "Log.h"
#include "RecognizerHost.h"

#include <chrono>
#include <cmath>

namespace ravlo::helper {

// `thread_` is declared last, so the mutex, flag and condition exist before `run` can use them.
RestWatch::RestWatch(RecognizerHost &host, std::function<double()> restSeconds, double period)
    : host_(host), restSeconds_(std::move(restSeconds)), period_(period), thread_([this] { run(); })
{}

RestWatch::~RestWatch()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool RestWatch::check()
{
    const double limit = restSeconds_();
    if (!host_.restIfIdle(limit))
        return false;
    Log::info("release model after " + std::to_string(std::llround(limit)) + " s idle");
    return true;
}

void RestWatch::run()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::duration<double>(period_), [&] { return stopping_; })) {
        // Unlocked during the check so that the destructor can set `stopping_` meanwhile.
        lock.unlock();
        check();
        lock.lock();
    }
}

} // namespace ravlo::helper
