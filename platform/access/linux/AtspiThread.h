#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ravlo {

// The one thread on which every accessibility bus call of the process is made (the bus
// library is not thread-safe). Callers on other threads hand it tasks and wait for them.
class AtspiThread {
public:
    AtspiThread();
    // Runs the tasks already queued, then ends the thread.
    ~AtspiThread();

    AtspiThread(const AtspiThread &) = delete;
    AtspiThread &operator=(const AtspiThread &) = delete;

    // Runs `task` on the thread and waits until it has run. Returns false, and the task is
    // never run, when the thread did not start it within `startWithin` (it was busy with other
    // callers' tasks). Called on the thread itself, runs `task` at once.
    bool run(std::function<void()> task, std::chrono::milliseconds startWithin);
    // Queues `task` and returns at once.
    void post(std::function<void()> task);

    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Job {
        enum class State { queued, running, done, abandoned };
        std::function<void()> task;
        State state = State::queued;
    };

    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;     // the thread: a job is queued, or stop
    std::condition_variable finished_; // callers: a job changed state
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace ravlo
