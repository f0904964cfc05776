#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ravlo::helper {

// A fixed number of threads running jobs in the order they were submitted. The socket's
// connection loop gives it complete requests only, so a job never waits on a client.
class WorkerPool {
public:
    using Job = std::function<void()>;

    explicit WorkerPool(std::size_t threads);
    ~WorkerPool(); // runs the jobs already submitted, then joins
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Safe from any thread. A job that throws is logged; the thread goes on with the next.
    void submit(Job job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace ravlo::helper
