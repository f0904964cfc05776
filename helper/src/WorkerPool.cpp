#include "WorkerPool.h"

#include "Log.h"

#include <unistd.h>

namespace ravlo::helper {

WorkerPool::WorkerPool(std::size_t threads, std::size_t maxQueued, Serve serve)
    : serve_(std::move(serve)), maxQueued_(maxQueued)
{
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    std::deque<int> left;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        left.swap(queue_);
    }
    ready_.notify_all();
    for (const int fd : left)
        ::close(fd);
    for (auto &thread : threads_)
        thread.join();
}

bool WorkerPool::submit(int fd)
{
    {
        const std::lock_guard lock(mutex_);
        if (!stopping_ && queue_.size() < maxQueued_) {
            queue_.push_back(fd);
            ready_.notify_one();
            return true;
        }
    }
    Log::warning("too many connections waiting; one was closed unanswered");
    ::close(fd);
    return false;
}

void WorkerPool::run()
{
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            fd = queue_.front();
            queue_.pop_front();
        }
        try {
            serve_(fd);
        } catch (const std::exception &error) {
            Log::error(std::string("a connection failed: ") + error.what());
        }
        ::close(fd);
    }
}

} // namespace ravlo::helper
