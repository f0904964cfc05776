#include "AtspiThread.h"

namespace ravlo {

AtspiThread::AtspiThread() : thread_([this] { loop(); })
{}

AtspiThread::~AtspiThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool AtspiThread::run(std::function<void()> task, std::chrono::milliseconds startWithin)
{
    if (isCurrent()) {
        task();
        return true;
    }
    auto job = std::make_shared<Job>();
    job->task = std::move(task);
    std::unique_lock lock(mutex_);
    queue_.push_back(job);
    wake_.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + startWithin;
    while (job->state == Job::State::queued) {
        if (finished_.wait_until(lock, deadline) == std::cv_status::timeout && job->state == Job::State::queued) {
            job->state = Job::State::abandoned;
            return false;
        }
    }
    finished_.wait(lock, [&] { return job->state == Job::State::done; });
    return true;
}

void AtspiThread::post(std::function<void()> task)
{
    auto job = std::make_shared<Job>();
    job->task = std::move(task);
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    wake_.notify_all();
}

void AtspiThread::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, and nothing left to run
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        if (job->state == Job::State::abandoned)
            continue;
        job->state = Job::State::running;
        lock.unlock();
        job->task();
        lock.lock();
        job->state = Job::State::done;
        finished_.notify_all();
    }
}

} // namespace ravlo
