/*
 * Runs submitted jobs on a fixed set of threads that share one queue, guarded by a mutex. Jobs
 * start in the order they were submitted, and destruction waits for those still queued.
 */
#include "WorkerPool.h"

#include "Log.h"

namespace ravlo::helper {

WorkerPool::WorkerPool(std::size_t threads)
{
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        // Setting the flag under the lock keeps a worker from missing it between its check and its
        // wait.
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto &thread : threads_)
        thread.join();
}

void WorkerPool::submit(Job job)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void WorkerPool::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // An empty queue here means the pool is stopping.
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            // The job runs outside the lock, so others can be submitted or started meanwhile.
            job();
        } catch (const std::exception &error) {
            Log::error(std::string("a request failed: ") + error.what());
        }
    }
}

} // namespace ravlo::helper
