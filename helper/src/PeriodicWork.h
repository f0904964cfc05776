#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ravlo::helper {

// A thread that runs `work` every `period` seconds (steady time, the first run one period after
// construction) until the object is destroyed. `work` must not throw.
class PeriodicWork {
public:
    PeriodicWork(std::function<void()> work, double period);
    ~PeriodicWork(); // stops and joins the thread; a run under way is finished first
    PeriodicWork(const PeriodicWork &) = delete;
    PeriodicWork &operator=(const PeriodicWork &) = delete;

private:
    void run();

    std::function<void()> work_;
    double period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace ravlo::helper
