#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ravlo::helper {

// A fixed number of threads serving accepted connections, one connection per thread at a
// time. Connections wait in a bounded queue; one that finds the queue full is closed at once
// (its client sees the connection end without a reply).
class WorkerPool {
public:
    using Serve = std::function<void(int fd)>; // serves one connection; the pool closes it after

    WorkerPool(std::size_t threads, std::size_t maxQueued, Serve serve);
    ~WorkerPool(); // finishes the connections already taken, closes the queued ones, joins
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Takes ownership of `fd`. False (and the connection closed) when the queue is full.
    bool submit(int fd);

private:
    void run();

    Serve serve_;
    std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<int> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace ravlo::helper
